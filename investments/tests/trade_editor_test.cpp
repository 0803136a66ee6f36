#include "investments/editing/trade_editor.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <variant>

#include "app/tests/query_cells.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "investments_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using investments_testing::currencyRow;
using investments_testing::TradeType;
using testsupport::spinUntil;

const NumberMarks kComma{u","_s, u"."_s};

MoneyStyle styleOf(const QString& code, const QString& symbol) {
  MoneyStyle style;
  style.code = code;
  style.symbol = symbol;
  return style;
}

// An investment or account row with its id, name and currency.
template <class Row>
Row row(qint64 id, QString Row::*name, const QString& text, qint64 currencyId) {
  Row made;
  made.id = id;
  made.*name = text;
  made.currencyId = currencyId;
  return made;
}

FxRate rate(qint64 from, qint64 to, const char* value) {
  return FxRate{from, to, *Decimal::parse(std::string_view(value)), QDate(2025, 5, 1)};
}

// Currencies 1 USD, 2 EUR and 3 GBP, the base; account 1 in dollars, 2 in
// euros; investment 1 SAP priced in euros, 2 ACME in dollars. The document
// holds the same rows for the saves.
class TradeEditorTest : public ::testing::Test {
 protected:
  TradeEditorTest() {
    testsupport::ensureApplication();
    exec(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2), "
         "(2, 'EUR', 'Euro', '\u20ac', 2), (3, 'GBP', 'Pound', '\u00a3', 2)"_s);
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, currency_id, portfolio_id, updated_at) VALUES "
         "(1, 'Dollars', 'a1', 1, 1, 1), (2, 'Euros', 'a2', 2, 1, 1)"_s);
    exec(u"INSERT INTO investments (id, symbol, currency_id, uid, updated_at) VALUES (1, 'SAP', 2, 'i1', 1), "
         "(2, 'ACME', 1, 'i2', 1)"_s);
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QString cells(const QString& sql) { return testsupport::queryCells(*db, sql); }

  static TradeDocument document(std::vector<FxRate> rates = {}) {
    TradeDocument d;
    d.investments = {row<Investment>(1, &Investment::symbol, u"SAP"_s, 2),
                     row<Investment>(2, &Investment::symbol, u"ACME"_s, 1)};
    d.accounts = {row<Account>(1, &Account::name, u"Dollars"_s, 1), row<Account>(2, &Account::name, u"Euros"_s, 2)};
    d.currencies = {currencyRow(1, u"USD"_s, u"$"_s), currencyRow(2, u"EUR"_s, u"\u20ac"_s),
                    currencyRow(3, u"GBP"_s, u"\u00a3"_s)};
    d.usdCurrencyId = 1;
    d.baseCurrencyId = 3;
    d.currencyStyles = {{1, styleOf(u"USD"_s, u"$"_s)}, {2, styleOf(u"EUR"_s, u"\u20ac"_s)}};
    d.accountStyles = {{1, styleOf(u"USD"_s, u"$"_s)}, {2, styleOf(u"EUR"_s, u"\u20ac"_s)}};
    d.rates = std::make_shared<const std::vector<FxRate>>(std::move(rates));
    return d;
  }
  std::unique_ptr<TradeEditor> editor(std::optional<qint64> investment, std::optional<qint64> account,
                                      std::vector<FxRate> rates = {}, NumberMarks marks = {}) {
    auto made = std::make_unique<TradeEditor>(investment, QDate(2024, 2, 29),
                                              [this]() -> AppDatabase* { return open ? db.get() : nullptr; });
    made->fields().accountId = account;
    TradeDocument d = document(std::move(rates));
    d.marks = std::move(marks);
    made->setDocument(std::move(d));
    return made;
  }
  // A buy of 10 at 12.50 of SAP (euros) from the dollar account.
  std::unique_ptr<TradeEditor> crossBuy(std::vector<FxRate> rates = {}) {
    auto made = editor(1, 1, std::move(rates));
    made->fields().shares = u"10"_s;
    made->fields().price = u"12.50"_s;
    made->prefillCash();
    return made;
  }
  static TradeEditResult saved(TradeEditor& editor) {
    QFuture<TradeEditResult> future = editor.save();
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
  }
  static QString refusal(const TradeEditResult& result) {
    const auto* refused = std::get_if<TradeRefused>(&result);
    return refused != nullptr ? refused->words : u"(saved)"_s;
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("trade-editor.pvdb");
  bool open = true;
};

TEST_F(TradeEditorTest, TheTypeSaysWhichFiguresApplyAndTheCashTheyMove) {
  struct Case {
    TradeType type;
    bool shares;
    bool dividend;
    QString effect;  // of 10 at 12.50, commission 1, dividend 20
  };
  const Case cases[] = {
      {TradeType::buy, true, false, u"-126"_s},
      {TradeType::sell, true, false, u"124"_s},
      {TradeType::dividend, false, true, u"19"_s},
      {TradeType::reinvest, true, true, u"-106"_s},
      {TradeType::add, true, false, u"0"_s},
      {TradeType::remove, true, false, u"0"_s},
      {TradeType::shortTermCapitalGain, false, true, u"19"_s},
      {TradeType::longTermCapitalGain, false, true, u"19"_s},
      {TradeType::reinvestShortTermCapitalGain, true, true, u"-106"_s},
      {TradeType::reinvestLongTermCapitalGain, true, true, u"-106"_s},
  };
  auto trade = editor(2, 1);
  trade->fields().shares = u"10"_s;
  trade->fields().price = u"12.50"_s;
  trade->fields().commission = u"1"_s;
  trade->fields().dividend = u"20"_s;
  for (const Case& c : cases) {
    SCOPED_TRACE(code(c.type));
    trade->fields().type = c.type;
    EXPECT_EQ(trade->showsShares(), c.shares);
    EXPECT_EQ(trade->needsDividend(), c.dividend);
    EXPECT_EQ(trade->cashEffect().toString(), c.effect);
  }
  trade->fields().type = TradeType::buy;
  trade->fields().commission = u"x"_s;
  EXPECT_EQ(trade->cashEffect().toString(), u"-125"_s) << "a figure that does not read counts as zero";
}

TEST_F(TradeEditorTest, OnlyASecurityInAnotherCurrencyThanTheAccountHasTradeCurrencies) {
  EXPECT_EQ(editor(2, 1)->currencies(), std::nullopt) << "dollars in dollars";
  EXPECT_EQ(editor(1, std::nullopt)->currencies(), std::nullopt);
  EXPECT_EQ(editor(1, 9)->currencies(), std::nullopt) << "an account the document no longer lists";
  const std::optional<TradeCurrencies> cross = editor(1, 1)->currencies();
  ASSERT_TRUE(cross.has_value());
  EXPECT_EQ(cross->symbol, u"SAP"_s);
  EXPECT_EQ(cross->securityCurrencyId, 2);
  EXPECT_EQ(cross->accountCurrencyId, 1);
  EXPECT_EQ(cross->securityStyle.code, u"EUR"_s);
  EXPECT_EQ(cross->accountStyle.code, u"USD"_s);
  EXPECT_EQ(cross->baseCurrencyId, 3);
  EXPECT_EQ(cross->baseCode, u"GBP"_s);
  ASSERT_NE(cross->rates, nullptr);
  EXPECT_TRUE(cross->rates->empty());
}

TEST_F(TradeEditorTest, TheCashFollowsTheDirectInverseOrThroughBaseRate) {
  struct Case {
    const char* what;
    std::vector<FxRate> rates;
    const char* prefill;
  };
  const Case cases[] = {
      {"direct", {rate(2, 1, "1.0825")}, "135.31"},
      {"inverse", {rate(1, 2, "0.8")}, "156.25"},
      {"through the base", {rate(2, 3, "0.85"), rate(3, 1, "1.25")}, "132.81"},
      {"no rate", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(crossBuy(c.rates)->fields().cash, QString::fromLatin1(c.prefill));
  }
  auto same = editor(2, 1, {rate(2, 1, "1.0825")});
  same->fields().shares = u"10"_s;
  same->fields().price = u"12.50"_s;
  EXPECT_FALSE(same->prefillCash()) << "one currency fills nothing";
  EXPECT_FALSE(same->needsCash());
}

TEST_F(TradeEditorTest, ATypedAmountStaysAndAClearedOneFollowsTheTradeAgain) {
  auto trade = crossBuy({rate(2, 1, "1.0825")});
  EXPECT_FALSE(trade->prefillCash()) << "nothing changed";
  trade->typeCash(u"136"_s);
  trade->fields().price = u"13"_s;
  EXPECT_FALSE(trade->prefillCash());
  EXPECT_EQ(trade->fields().cash, u"136"_s) << "a typed amount is kept";
  trade->typeCash(QString());
  trade->fields().price = u"12.50"_s;
  EXPECT_TRUE(trade->prefillCash());
  EXPECT_EQ(trade->fields().cash, u"135.31"_s) << "a cleared field follows the trade again";
  trade->fields().price = u"13"_s;
  EXPECT_TRUE(trade->prefillCash());
  EXPECT_EQ(trade->fields().cash, u"140.73"_s);

  // A dividend counts no shares, even ones that do not read.
  trade->fields().type = TradeType::dividend;
  trade->fields().shares = u"1.2.3"_s;
  trade->fields().dividend = u"20"_s;
  EXPECT_TRUE(trade->prefillCash());
  EXPECT_EQ(trade->fields().cash, u"21.65"_s);
  EXPECT_FALSE(trade->fieldErrors().blocked);
  EXPECT_EQ(trade->validate(), std::nullopt);
}

TEST_F(TradeEditorTest, TheFieldWordsBlockTheTradeAndTheCashSaysNothingUntilTyped) {
  auto trade = crossBuy();
  TradeFieldErrors errors = trade->fieldErrors();
  EXPECT_TRUE(errors.blocked) << "an empty cash field fails";
  EXPECT_EQ(errors.cash, std::nullopt) << "but says nothing";

  trade->typeCash(u"130.005"_s);
  errors = trade->fieldErrors();
  EXPECT_TRUE(errors.blocked);
  EXPECT_EQ(errors.cash, u"Amount allows at most 2 decimal places."_s) << "too many places for the dollar";
  trade->typeCash(u"130"_s);
  EXPECT_FALSE(trade->fieldErrors().blocked);


  // Where "," is the decimal mark, 1.234 reads two ways.
  auto comma = editor(2, 1, {}, kComma);
  comma->fields().commission = u"1.234"_s;
  errors = comma->fieldErrors();
  EXPECT_EQ(errors.commission, u"1.234 can be read two ways. Type 1,234 or 1234."_s);
  EXPECT_TRUE(errors.blocked);
  comma->fields().commission = u"0"_s;
  comma->fields().type = TradeType::dividend;
  comma->fields().price = u"1.234"_s;
  errors = comma->fieldErrors();
  EXPECT_EQ(errors.price, std::nullopt) << "a field that does not apply is not read";
  EXPECT_FALSE(errors.blocked);
}

TEST_F(TradeEditorTest, ASaveIsRefusedWithTheWordsTheFormShowsAndWritesNothing) {
  struct Case {
    const char* what;
    std::optional<qint64> investment;
    std::optional<qint64> account;
    const char* shares;
    const char* cash;
    QString words;
    NumberMarks marks{};
  };
  const Case cases[] = {
      {"no investment", std::nullopt, 1, "1", "", u"Choose an investment."_s},
      {"no account", 2, std::nullopt, "1", "", u"Choose an account."_s},
      {"two readings", 2, 1, "1.234", "", u"1.234 can be read two ways. Type 1,234 or 1234."_s, kComma},
      {"unreadable", 2, 1, "1.2.3", "", u"Enter valid numbers."_s},
      {"no cash across currencies", 1, 1, "1", "", u"Enter valid numbers."_s},
      {"negative cash", 1, 1, "1", "-5", u"Enter valid numbers."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto trade = editor(c.investment, c.account, {}, c.marks);
    trade->fields().shares = QString::fromLatin1(c.shares);
    trade->fields().price = u"10"_s;
    trade->fields().cash = QString::fromLatin1(c.cash);
    EXPECT_EQ(trade->validate(), c.words);
    EXPECT_EQ(refusal(saved(*trade)), c.words);
  }
  open = false;
  auto closed = editor(2, 1);
  closed->fields().shares = u"1"_s;
  EXPECT_EQ(refusal(saved(*closed)), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(cells(u"SELECT count(*) FROM investment_transactions"_s), u"0"_s);
}

TEST_F(TradeEditorTest, ASaveBooksTheTradeWithItsCashEntry) {
  auto same = editor(2, 1);
  same->fields().shares = u"10"_s;
  same->fields().price = u"12.50"_s;
  same->fields().commission = u"1"_s;
  const TradeEditResult booked = saved(*same);
  ASSERT_TRUE(std::holds_alternative<TradeSaved>(booked)) << refusal(booked).toStdString();
  EXPECT_EQ(cells(u"SELECT i.id, t.amount, t.comment FROM investment_transactions i JOIN transactions t "
                  "ON t.id = i.linked_transaction_id"_s),
            u"%1|126|Buy 10 ACME"_s.arg(std::get<TradeSaved>(booked).id));

  exec(u"DELETE FROM investment_transactions"_s);
  exec(u"DELETE FROM transactions"_s);
  auto cross = crossBuy();
  cross->typeCash(u"130"_s);
  ASSERT_TRUE(std::holds_alternative<TradeSaved>(saved(*cross)));
  EXPECT_EQ(cells(u"SELECT i.date, i.count, i.price, t.amount FROM investment_transactions i JOIN transactions t "
                  "ON t.id = i.linked_transaction_id"_s),
            u"%1|10|12.5|130"_s.arg(QDateTime(QDate(2024, 2, 29), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch()));
}

TEST_F(TradeEditorTest, ARefusedBookingWritesNeitherTheTradeNorItsCash) {
  exec(u"CREATE TRIGGER refuse_trade BEFORE INSERT ON investment_transactions BEGIN SELECT RAISE(ABORT, 'no'); END"_s);
  auto trade = editor(2, 1);
  trade->fields().shares = u"1"_s;
  trade->fields().price = u"10"_s;
  EXPECT_EQ(refusal(saved(*trade)), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(cells(u"SELECT count(*) FROM transactions"_s), u"0"_s);
  EXPECT_EQ(cells(u"SELECT count(*) FROM investment_transactions"_s), u"0"_s);
}

}  // namespace
}  // namespace pv
