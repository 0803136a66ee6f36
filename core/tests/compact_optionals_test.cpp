#include "core/optional_id.h"

#include "core/optional_decimal.h"
#include "core/narrow_code.h"
#include "core/compact_date.h"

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

// Codes in their eight bits compare as std::optional<qint64>; one beyond
// them saturates (never onto none, never wrapping onto a small code).
TEST(OptionalCode, BehavesAsAnOptionalCodeAndSaturates) {
  const std::vector<std::optional<qint64>> values{std::nullopt, -127, -1, 0, 1, 7, 127};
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
  EXPECT_EQ(OptionalCode(qint64{1} << 32), qint64{127});
  EXPECT_EQ(OptionalCode(std::numeric_limits<qint64>::min()), qint64{-127});
  EXPECT_EQ(OptionalCode(200), qint64{127});
  EXPECT_EQ(narrowCode((qint64{1} << 32) + 2), 127);
  EXPECT_EQ(narrowCode(128), 127);
  EXPECT_EQ(narrowCode(-40000), -128);
  EXPECT_THROW((void)OptionalCode().value(), std::bad_optional_access);
  EXPECT_EQ(sizeof(OptionalCode), 1U);
}

// Days convert back unchanged and order as QDate does, no day first; one
// beyond 32 bits of Julian days saturates rather than wrapping.
TEST(CompactDate, HoldsAndOrdersDaysAsQDate) {
  const std::vector<QDate> days{QDate(), QDate(-4713, 1, 2), QDate(1900, 1, 1), QDate(2024, 2, 29),
                                QDate(9999, 12, 31)};
  for (const QDate& a : days) {
    const CompactDate compact(a);
    EXPECT_EQ(compact.toDate(), a);
    EXPECT_EQ(compact.isValid(), a.isValid());
    for (const QDate& b : days) {
      EXPECT_EQ(compact == CompactDate(b), a == b);
      EXPECT_EQ(compact < CompactDate(b), a < b);
      EXPECT_EQ(compact == b, a == b);
      EXPECT_EQ(compact < b, a < b);
    }
  }
  const qint64 beyond = qint64{std::numeric_limits<std::int32_t>::max()} + 5;
  EXPECT_EQ(CompactDate(QDate::fromJulianDay(beyond)).toJulianDay(), std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(CompactDate(QDate::fromJulianDay(-beyond)).isValid());
  EXPECT_EQ(sizeof(CompactDate), 4U);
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
