#include "core/optional_id.h"

#include "core/optional_decimal.h"
#include "core/narrow_code.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pv {
namespace {

// Every value it holds compares, orders and converts as std::optional<qint64>.
TEST(OptionalId, BehavesAsAnOptionalId) {
  const std::vector<std::optional<qint64>> values{
      std::nullopt, OptionalId::kNone + 1, -1, 0, 1, 42, std::numeric_limits<qint64>::max()};
  for (const std::optional<qint64>& a : values) {
    const OptionalId compact(a);
    EXPECT_EQ(static_cast<std::optional<qint64>>(compact), a);
    EXPECT_EQ(compact.has_value(), a.has_value());
    EXPECT_EQ(static_cast<bool>(compact), a.has_value());
    EXPECT_EQ(compact.value_or(7), a.value_or(7));
    EXPECT_EQ(compact == std::nullopt, a == std::nullopt);
    for (const std::optional<qint64>& b : values) {
      const OptionalId other(b);
      EXPECT_EQ(compact == other, a == b) << a.value_or(-99) << " " << b.value_or(-99);
      EXPECT_EQ(compact < other, a < b) << a.value_or(-99) << " " << b.value_or(-99);
      EXPECT_EQ(compact == b, a == b);
      EXPECT_EQ(b == compact, a == b);
      if (b) {
        EXPECT_EQ(compact == *b, a == *b);
      }
    }
  }
  EXPECT_EQ(sizeof(OptionalId), sizeof(qint64));
}

TEST(OptionalId, NoneThrowsOnValueAndResetEmplaceSetIt) {
  OptionalId id;
  EXPECT_THROW((void)id.value(), std::bad_optional_access);
  id.emplace(5);
  EXPECT_EQ(id.value(), 5);
  EXPECT_EQ(*id, 5);
  id.reset();
  EXPECT_FALSE(id.has_value());
  id = std::optional<qint64>(3);
  EXPECT_EQ(id, qint64{3});
  id = std::nullopt;
  EXPECT_EQ(id, OptionalId());
}

// Codes in their sixteen bits compare as std::optional<qint64>; one beyond
// them saturates (never onto none, never wrapping onto a small code).
TEST(OptionalCode, BehavesAsAnOptionalCodeAndSaturates) {
  const std::vector<std::optional<qint64>> values{std::nullopt, -32767, -1, 0, 1, 7, 32767};
  for (const std::optional<qint64>& a : values) {
    const OptionalCode compact(a);
    EXPECT_EQ(static_cast<std::optional<qint64>>(compact), a);
    EXPECT_EQ(compact.value_or(99), a.value_or(99));
    for (const std::optional<qint64>& b : values) {
      EXPECT_EQ(compact == OptionalCode(b), a == b);
      EXPECT_EQ(compact < OptionalCode(b), a < b);
      EXPECT_EQ(compact == b, a == b);
    }
  }
  EXPECT_EQ(OptionalCode(qint64{1} << 32), qint64{32767});
  EXPECT_EQ(OptionalCode(std::numeric_limits<qint64>::min()), qint64{-32767});
  EXPECT_EQ(narrowCode((qint64{1} << 32) + 2), 32767);
  EXPECT_EQ(narrowCode(-40000), -32768);
  EXPECT_THROW((void)OptionalCode().value(), std::bad_optional_access);
  EXPECT_EQ(sizeof(OptionalCode), 2U);
}

TEST(OptionalDecimal, BehavesAsAnOptionalDecimal) {
  const std::vector<std::optional<Decimal>> values{std::nullopt, Decimal(0), Decimal::fromUnscaled(-125, 2),
                                                   *Decimal::parse("123456789012345678901234567890.5")};
  for (const std::optional<Decimal>& a : values) {
    const OptionalDecimal compact(a);
    EXPECT_EQ(static_cast<std::optional<Decimal>>(compact), a);
    EXPECT_EQ(compact.has_value(), a.has_value());
    EXPECT_EQ(compact.value_or(Decimal(7)), a.value_or(Decimal(7)));
    EXPECT_EQ(compact == std::nullopt, a == std::nullopt);
    for (const std::optional<Decimal>& b : values) {
      const OptionalDecimal copied = OptionalDecimal(b);
      EXPECT_EQ(compact == copied, a == b);
      EXPECT_EQ(compact == b, a == b);
      EXPECT_EQ(b == compact, a == b);
      if (b) {
        EXPECT_EQ(compact == *b, a == *b);
      }
    }
  }
  OptionalDecimal moved(*values.back());
  OptionalDecimal into;
  into = std::move(moved);
  EXPECT_EQ(into, values.back());
  into.reset();
  EXPECT_FALSE(into.has_value());
  EXPECT_THROW((void)into.value(), std::bad_optional_access);
  EXPECT_EQ(sizeof(OptionalDecimal), sizeof(Decimal));
}

}  // namespace
}  // namespace pv
