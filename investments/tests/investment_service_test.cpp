#include "investments/investment_service.h"

#include <gtest/gtest.h>

#include "core/tests/test_values.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tests/database_doubles.h"
#include "investments/tests/investments_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using investments_testing::TradeType;
using testing::dec;

class InvestmentServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1 USD, 2 EUR, 3 a second USD row; account 1 in USD, 2 in EUR, 3 without a currency.
    exec("INSERT INTO currencies (id, code, name, decimal_places) VALUES (1, 'USD', 'Dollar', 2), "
         "(2, 'EUR', 'Euro', 2), (3, 'usd', 'Dollar', 2)");
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (1, 'Usd', 'a1', 1, 1), "
         "(2, 'Eur', 'a2', 2, 1), (3, 'None', 'a3', NULL, 1)");
    // 1 without a currency, 2 priced in EUR, 3 in the second USD row.
    exec("INSERT INTO investments (id, symbol, currency_id, uid, updated_at) VALUES (1, 'ACME', NULL, 'i1', 1), "
         "(2, 'SAP', 2, 'i2', 1), (3, 'DUP', 3, 'i3', 1)");
  }
  void exec(const char* sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  qint64 count(const char* sql) {
    return db->run<qint64>([sql](Connection& c) {
        Statement select = c.prepare(sql);
        (void)select.step();
        return select.row().integer(0);
      }).result();
  }
  // "type amount comment" of the trade's cash entry, or "none".
  QString cashEntryOf(qint64 tradeId) {
    return db->run<QString>([tradeId](Connection& c) {
        Statement select = c.prepare(
            "SELECT t.type, t.amount, t.comment FROM investment_transactions i "
            "JOIN transactions t ON t.id = i.linked_transaction_id WHERE i.id = ?");
        select.bind(1, tradeId);
        if (!select.step()) return u"none"_s;
        const ResultRow row = select.row();
        return u"%1 %2 %3"_s.arg(row.integer(0)).arg(row.text(1), row.text(2));
      }).result();
  }
  qint64 book(qint64 account, qint64 investment, const QString& label, TradeType type, TradeFigures figures) {
    return service.addInvestmentTransaction(account, QDate(2025, 5, 1), investment, label, type, std::move(figures))
        .result();
  }

  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  InvestmentService service{*db};
};

TEST_F(InvestmentServiceTest, EachTradeBooksItsCashLegOrNone) {
  struct Case {
    const char* what;
    qint64 account;
    qint64 investment;
    QString label;
    TradeType type;
    TradeFigures figures;
    QString cash;  // type code (1 deposit, 2 withdrawal), amount, comment
  };
  const Case cases[] = {
      {"a buy", 1, 1, u"ACME"_s, TradeType::buy, {.count = dec("10"), .price = dec("12.50"), .commission = dec("1")},
       u"2 126 Buy 10 ACME"_s},
      {"a dividend under its commission", 1, 1, u"ACME"_s, TradeType::dividend,
       {.commission = dec("7"), .dividend = dec("5")}, u"2 2 Dividend \u2014 ACME"_s},
      {"a sale, an empty label", 1, 1, u""_s, TradeType::sell, {.count = dec("2.50"), .price = dec("4")},
       u"1 10 Sell 2.5 investment"_s},
      {"same currency stays unrounded", 1, 1, u"ACME"_s, TradeType::buy, {.count = dec("3"), .price = dec("10.005")},
       u"2 30.015 Buy 3 ACME"_s},
      {"add moves no cash whatever the commission", 1, 1, u"ACME"_s, TradeType::add,
       {.count = dec("5"), .commission = dec("3")}, u"none"_s},
      {"remove neither", 1, 1, u"ACME"_s, TradeType::remove, {.count = dec("5"), .commission = dec("3")}, u"none"_s},
      {"a buy of nothing", 1, 1, u"ACME"_s, TradeType::buy, {}, u"none"_s},
      {"a second row of the account's code is not another currency", 1, 3, u"DUP"_s, TradeType::buy,
       {.count = dec("1"), .price = dec("1.005"), .cashAmount = dec("99")}, u"2 1.005 Buy 1 DUP"_s},
      {"no account currency counts as the dollar", 3, 3, u"DUP"_s, TradeType::buy,
       {.count = dec("1"), .price = dec("2")}, u"2 2 Buy 1 DUP"_s},
      {"cross-currency books the cash amount rounded", 1, 2, u"SAP"_s, TradeType::buy,
       {.count = dec("1"), .price = dec("9"), .cashAmount = dec("10.005")}, u"2 10.01 Buy 1 SAP"_s},
      {"cross-currency unconverted when allowed", 1, 2, u"SAP"_s, TradeType::buy,
       {.count = dec("1"), .price = dec("9.125"), .allowUnconverted = true}, u"2 9.125 Buy 1 SAP"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 trade = book(c.account, c.investment, c.label, c.type, c.figures);
    EXPECT_EQ(cashEntryOf(trade), c.cash);
  }
  EXPECT_EQ(count("SELECT count(*) FROM investment_transactions WHERE comment <> ''"), 0);
}

TEST_F(InvestmentServiceTest, RefusalsAndFailuresLeaveTheDocumentAsItWas) {
  const auto refused = [&](TradeFigures figures, const char* message) {
    SCOPED_TRACE(message);
    try {
      (void)book(1, 2, u"SAP"_s, TradeType::buy, std::move(figures));
      ADD_FAILURE() << "not refused";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.field(), "cashAmount");
      EXPECT_EQ(error.rule(), message);
    }
  };
  const char* needed =
      "A trade in a security priced in another currency than its account needs the cash amount in the account's "
      "currency, above zero.";
  refused({.count = dec("1"), .price = dec("9")}, needed);
  refused({.count = dec("1"), .price = dec("9"), .cashAmount = dec("0")}, needed);
  refused({.count = dec("1"), .price = dec("9"), .cashAmount = dec("0.004")},
          "The cash amount rounds to zero in the account's currency.");
  // The trade's insert fails after its cash entry: neither stays.
  exec("CREATE TRIGGER refuse_trade BEFORE INSERT ON investment_transactions BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_ANY_THROW((void)book(1, 1, u"ACME"_s, TradeType::buy, {.count = dec("1"), .price = dec("1")}));
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM investment_transactions"), 0);
  EXPECT_EQ(db->run<QString>([](Connection& c) {
                Statement check = c.prepare("PRAGMA integrity_check");
                (void)check.step();
                return check.row().text(0);
              }).result(),
            u"ok"_s);
}

TEST_F(InvestmentServiceTest, PlansConvertAtTheLatestRateDirectInverseOrThroughTheBase) {
  const auto plan = [&]() {
    return service.planCash(1, dec("0"), dec("10"), dec("0"), 2, dec("1.5"), TradeType::buy).result();
  };
  TradeCashPlan none = plan();  // EUR security in a USD account, no rate stored
  EXPECT_EQ(none.cashEffect, dec("-15"));
  EXPECT_TRUE(none.cross);
  EXPECT_EQ(none.convertedCash, std::nullopt);
  EXPECT_EQ(none.cashDecimalPlaces, 2);

  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES "
       "(1, 1, 2, 1746093600, '0.8')");  // only the account currency to the security's
  EXPECT_EQ(plan().convertedCash, dec("18.75"));
  exec("UPDATE exchange_rates SET deleted_at = 5");
  // Through the base: base GBP, EUR to GBP and GBP to USD.
  exec("INSERT INTO currencies (id, code, name) VALUES (4, 'GBP', 'Pound')");
  exec("INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '4')");
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES "
       "(2, 2, 4, 1746093600, '0.9'), (3, 4, 1, 1746093600, '1.3')");
  EXPECT_EQ(plan().convertedCash, dec("17.55"));

  const TradeCashPlan same = service.planCash(1, dec("1"), dec("2"), dec("0"), 1, dec("3"), TradeType::buy).result();
  EXPECT_EQ(same.cashEffect, dec("-7"));
  EXPECT_FALSE(same.cross);
  EXPECT_EQ(same.cashDecimalPlaces, std::nullopt);
}

}  // namespace
}  // namespace pv
