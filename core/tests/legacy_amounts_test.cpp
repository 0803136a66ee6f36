#include "core/legacy_amounts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/tests/test_values.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::dec;

TEST(ByTheImportRule, RoundsThroughTheNearestDouble) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"0.1", "0.1"},
      {"2", "2"},
      {"12.50", "12.5"},
      {"-3", "-3"},
      {"0.1000000000000000000001", "0.1"},
      {"1234567890.123456789", "1234567890.1234567"},
      {"1" + std::string(300, '0'), nullptr},  // exponent text read back
      {"0." + std::string(320, '0') + "5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 24));
    const Decimal result = byTheImportRule(dec(c.in.c_str()));
    if (c.out != nullptr) {
      EXPECT_EQ(result, dec(c.out));
    } else {
      EXPECT_EQ(result.toDouble(), dec(c.in.c_str()).toDouble());
    }
  }
  EXPECT_EQ(byTheImportRule(dec("100.00000000000000001")), byTheImportRule(dec("100.00000000000000002")));
}

TEST(ByTheImportRule, IgnoresTheNumericLocale) {
  // A comma locale, where the system has one; the rule is the same either way.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const Decimal result = byTheImportRule(dec("1234.5"));
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(result, dec("1234.5")) << (comma ? "under de_DE" : "under the C locale");
}

TEST(PlainNumberExpression, ReadsOnlyPlainNumbers) {
  const struct {
    QString text;
    std::optional<const char*> value;
  } cases[] = {{u" 12.50 "_s, "12.50"},  {u"-7"_s, "-7"},         {u"-3,5"_s, "-3.5"},  {u"12,5"_s, "12.5"},
               {u"+1,25"_s, "1.25"},     {u"+1.25"_s, "1.25"},    {u"12,345"_s, {}},    {u"1.000,00"_s, {}},
               {QString(), {}},          {u"12."_s, {}},          {u".5"_s, {}},        {u"1e5"_s, {}},
               {u"100+20"_s, {}},        {u"[Checking]*2"_s, {}}, {u"\u0661\u0662"_s, {}}, {u"- 1"_s, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::optional<Decimal> read = plainNumberExpression(c.text);
    ASSERT_EQ(read.has_value(), c.value.has_value());
    if (read) {
      EXPECT_EQ(*read, dec(*c.value));
    }
  }
}

}  // namespace
}  // namespace pv
