#include "investments/money_styles.h"

#include <gtest/gtest.h>

#include "database/engine/connection.h"
#include "database/tables/currencies_table.h"
#include "database/tests/database_doubles.h"
#include "investments/tests/investments_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using investments_testing::currencyRow;

TEST(MoneyStyles, TheDollarRuleLeavesTheBareSignToTheBase) {
  struct Case {
    const char* what;
    std::vector<Currency> currencies;
    std::optional<qint64> base;
    std::map<qint64, QString> symbols;
    QString noCurrency;
  };
  const Case cases[] = {
      {"base USD: CAD keeps CA$, AUD typed $ shows A$, XYZ typed $ shows its code",
       {currencyRow(1, u"USD"_s), currencyRow(2, u"CAD"_s, u"CA$"_s), currencyRow(3, u"AUD"_s, u"$"_s),
        currencyRow(4, u"XYZ"_s, u"$"_s)},
       1,
       {{1, u"$"_s}, {2, u"CA$"_s}, {3, u"A$"_s}, {4, u"XYZ"_s}},
       u"$"_s},
      {"base CAD typed $: CAD shows $, USD shows US$",
       {currencyRow(1, u"USD"_s), currencyRow(2, u"CAD"_s, u"$"_s)},
       2,
       {{1, u"US$"_s}, {2, u"$"_s}},
       u"US$"_s},
      {"base EUR: no rule",
       {currencyRow(1, u"EUR"_s), currencyRow(2, u"MXN"_s, u"$"_s), currencyRow(3, u"usd"_s, u"usd"_s)},
       1,
       {{1, u"\u20AC"_s}, {2, u"$"_s}, {3, u"$"_s}},  // a symbol repeating the code in another case
       u"$"_s},
      {"a code missing from the table without a symbol shows the code as stored; blank symbol the world one",
       {currencyRow(1, u"Zzq"_s), currencyRow(2, u"CHF"_s, u"  "_s)},
       std::nullopt,
       {{1, u"Zzq"_s}, {2, u"CHF"_s}},
       u"$"_s},
      {"a base of lower case with blanks still counts; the other dollar codes are told apart",
       {currencyRow(1, u" nzd"_s), currencyRow(2, u"AUD"_s, u"$"_s), currencyRow(3, u"SGD"_s, u"$"_s)},
       1,
       {{1, u"$"_s}, {2, u"A$"_s}, {3, u"SGD"_s}},
       u"US$"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DocumentMoneyStyles styles = documentMoneyStyles(c.currencies, c.base);
    for (const auto& [id, symbol] : c.symbols) EXPECT_EQ(styles.byId.at(id).symbol, symbol) << id;
    EXPECT_EQ(styles.noCurrency.symbol, c.noCurrency);
    for (const Currency& row : c.currencies) EXPECT_EQ(styles.byId.at(row.id).code, row.code);
  }
}

TEST(MoneyStyles, FormatPrefixTextAndThePendingStyle) {
  const MoneyStyle euro{.symbol = u"\u20AC"_s, .decimalPlaces = 2, .marks = {u","_s, u"."_s}, .code = u"EUR"_s};
  EXPECT_EQ(euro.format(Decimal::fromUnscaled(-12345, 1)), u"-\u20AC1.234,50"_s);
  EXPECT_EQ(usDollarMoneyStyle().format(Decimal::fromUnscaled(-4, 3)), u"$0.00"_s);
  const MoneyStyle franc{.symbol = u"CHF"_s, .decimalPlaces = 2, .marks = {}, .code = u"CHF"_s};
  EXPECT_EQ(franc.format(Decimal(5)), u"CHF 5.00"_s);
  EXPECT_EQ(franc.prefix(), u"CHF "_s);
  EXPECT_EQ(euro.toString(), u"MoneyStyle(EUR, \u20AC, 2, 1.234,56)"_s);

  const MoneyStyle pending = MoneyStyle::pending();
  EXPECT_EQ(pending.format(Decimal(5)), QString());
  EXPECT_EQ(pending.toString(), u"MoneyStyle.pending"_s);
  EXPECT_NE(pending, MoneyStyle{}) << "the same fields, another kind";
  EXPECT_EQ(styleOfCurrency({{1, euro}}, 1), euro);
  EXPECT_EQ(styleOfCurrency({{1, euro}}, 2), usDollarMoneyStyle());
  EXPECT_EQ(styleOfCurrency({{1, euro}}, std::nullopt, franc), franc);
}

class AccountMoneyStyleOf : public ::testing::Test {
 protected:
  void exec(const char* sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
};

TEST_F(AccountMoneyStyleOf, TheAccountsCurrencyUnderTheBaseElseTheNoCurrencyStyle) {
  exec("INSERT INTO currencies (id, code, name, symbol) VALUES (1, 'CAD', 'Dollar', '$'), (2, 'USD', 'Dollar', ''), "
       "(3, 'EUR', 'Euro', '')");
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1) ON CONFLICT DO NOTHING");
  exec("INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (1, 'Cad', 'a1', 1, 1), "
       "(2, 'Usd', 'a2', 2, 1), (3, 'None', 'a3', NULL, 1)");
  // No stored choice: the first currency (CAD) is the base.
  EXPECT_EQ(accountMoneyStyleOf(*db, 1).result().symbol, u"$"_s);
  EXPECT_EQ(accountMoneyStyleOf(*db, 2).result().symbol, u"US$"_s);
  EXPECT_EQ(accountMoneyStyleOf(*db, 3).result().symbol, u"US$"_s);   // no currency: the dollar row
  EXPECT_EQ(accountMoneyStyleOf(*db, 99).result().symbol, u"US$"_s);  // no such account
  exec("INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '3')");
  EXPECT_EQ(accountMoneyStyleOf(*db, 2, NumberMarks{u","_s, u"."_s}).result(),
            (MoneyStyle{.symbol = u"$"_s, .decimalPlaces = 2, .marks = {u","_s, u"."_s}, .code = u"USD"_s}));
}

}  // namespace
}  // namespace pv
