#include "core/whole_number.h"

#include <gtest/gtest.h>

#include <QString>

namespace pv {
namespace {

TEST(StrictWholeNumber, ReadsASignAndDigitsWithinSixtyFourBitsOnly) {
  const struct {
    const char* text;
    std::optional<qint64> value;
  } cases[] = {
      {"0", 0},
      {"+17", 17},
      {"-0042", -42},
      {"9223372036854775807", std::numeric_limits<qint64>::max()},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"--1", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // an Arabic-Indic three
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(strictWholeNumber(QString::fromUtf8(c.text)), c.value);
  }
}

}  // namespace
}  // namespace pv
