#include "core/world_currencies.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(WorldCurrencies, TableIsCompleteAndOrdered) {
  const auto rows = worldCurrencies();
  ASSERT_EQ(rows.size(), 154u);
  EXPECT_EQ(rows.front().code, QStringLiteral("AED"));
  EXPECT_EQ(rows.back().code, QStringLiteral("ZWG"));
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].code, rows[i].code);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code.toStdString());
    EXPECT_EQ(row.code.size(), 3);
    EXPECT_FALSE(row.name.isEmpty());
    EXPECT_TRUE(row.minorUnitDigits == 0 || row.minorUnitDigits == 2 || row.minorUnitDigits == 3);
  }
  EXPECT_EQ(worldCurrencyByCode(u"USD")->label(), QStringLiteral("USD \u2014 US Dollar"));
  EXPECT_EQ(worldCurrencyByCode(u"TOP")->name, QStringLiteral("Pa\u2019anga"));
  EXPECT_EQ(worldCurrencyByCode(u"VES")->name, QStringLiteral("Bol\u00EDvar Soberano"));
  EXPECT_EQ(worldCurrencyByCode(u"XOF")->symbol, QStringLiteral("F CFA"));
  EXPECT_EQ(worldCurrencyByCode(u"SEK")->symbol, QStringLiteral("SEK"));
}

TEST(WorldCurrencies, LookupsTrimAndIgnoreCase) {
  ASSERT_NE(worldCurrencyByCode(u"eur "), nullptr);
  EXPECT_EQ(worldCurrencyByCode(u"eur ")->code, QStringLiteral("EUR"));
  EXPECT_EQ(worldCurrencyByCode(u"EURO"), nullptr);
  EXPECT_EQ(worldCurrencyByCode(u""), nullptr);

  EXPECT_EQ(minorUnitDigitsOf(u"JPY"), 0);
  EXPECT_EQ(minorUnitDigitsOf(u"KWD"), 3);
  EXPECT_EQ(minorUnitDigitsOf(u"XAU"), 2);
  EXPECT_EQ(minorUnitDigitsOf(u"QQQ"), 2);

  EXPECT_TRUE(isIsoCurrencyCode(u"xau"));
  EXPECT_TRUE(isIsoCurrencyCode(u"BGN"));
  EXPECT_TRUE(isIsoCurrencyCode(u" usd"));
  EXPECT_FALSE(isIsoCurrencyCode(u"QQQ"));

  EXPECT_TRUE(hasBareDollarSign(u"cad"));
  EXPECT_FALSE(hasBareDollarSign(u"EUR"));
  EXPECT_FALSE(hasBareDollarSign(u"XCD"));
}

TEST(WorldCurrencies, DropsSignsAndCodes) {
  struct Case {
    QString text;
    QString expected;
  };
  const Case cases[] = {
      {QStringLiteral("USD 12.50"), QStringLiteral("12.50")},
      {QStringLiteral("12.50 eur"), QStringLiteral("12.50")},
      {QStringLiteral("$12.50"), QStringLiteral("12.50")},
      {QStringLiteral("CA$ 5"), QStringLiteral("5")},
      {QStringLiteral("US$5"), QStringLiteral("5")},
      {QStringLiteral("\u20AC 7,5"), QStringLiteral("7,5")},
      {QStringLiteral("12.50 QQQ"), QStringLiteral("12.50 QQQ")},
      {QStringLiteral("abc12"), QStringLiteral("abc12")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(dropCurrencySigns(c.text), c.expected);
  }
  EXPECT_EQ(stripCurrencyMarks(QStringLiteral("$1,234.50")), QStringLiteral("1234.50"));
}

}  // namespace
}  // namespace pv
