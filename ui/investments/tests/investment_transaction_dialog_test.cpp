#include "ui/investments/investment_transaction_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "core/exchange.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investments_table.h"
#include "investments/state/currency_state.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

// Currencies 1 USD and 2 EUR (two places) and 3 GBP, the base; account 1 in
// dollars, 2 in euros; SAP priced in euros, ACME in dollars.
class TradeDialogTest : public ::testing::Test {
 protected:
  TradeDialogTest() {
    testsupport::ensureApplication();
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2), "
         "(2, 'EUR', 'Euro', '\u20ac', 2), (3, 'GBP', 'Pound', '\u00a3', 2)");
    exec("INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '3')");
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, currency_id, portfolio_id, updated_at) VALUES "
         "(1, 'Dollars', 'a1', 1, 1, 1), (2, 'Euros', 'a2', 2, 1, 1)");
    exec("INSERT INTO investments (id, symbol, currency_id, uid, updated_at) VALUES (1, 'SAP', 2, 'i1', 1), "
         "(2, 'ACME', 1, 'i2', 1)");
    container.controller(documentManagerProvider).setSession({db, u"trade.pvdb"_s});
    held.push_back(container.listen(investmentsStreamProvider, [](const auto*, const auto&) {}));
    held.push_back(container.listen(accountsStreamProvider, [](const auto*, const auto&) {}));
    held.push_back(container.listen(latestFxRatesProvider, [](const auto*, const auto&) {}));
    held.push_back(container.listen(currencyStylesProvider, [](const auto*, const auto&) {}));
    held.push_back(container.listen(accountMoneyStylesProvider, [](const auto*, const auto&) {}));
    EXPECT_TRUE(spinUntil([&] {
      return container.read(investmentsStreamProvider).hasData() && container.read(accountsStreamProvider).hasData() &&
             container.read(currencyStylesReadyProvider) && container.read(defaultCurrencyProvider) == 3;
    }));
  }
  ~TradeDialogTest() override { delete dialog.data(); }

  void exec(const char* sql) {
    db->run<void>([sql = QString::fromUtf8(sql)](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  // The document's only rates, noted so that the open watches hear of them;
  // waits until the latest rates are `count` with one of `rate`.
  void rates(const char* values, std::size_t count, const char* rate) {
    db->transaction<void>([sql = u"INSERT INTO exchange_rates (from_currency_id, to_currency_id, date, rate) "
                                 "VALUES "_s + QString::fromLatin1(values)](TransactionContext& tx) {
        tx.connection().execute("DELETE FROM exchange_rates");
        tx.connection().execute(sql);
        tx.connection().noteWritten(u"exchange_rates"_s);
      }).waitForFinished();
    EXPECT_TRUE(spinUntil([&] {
      const auto latest = container.read(latestFxRatesProvider);
      const Decimal wanted = *Decimal::parse(std::string_view(rate));
      return latest->size() == count &&
             std::any_of(latest->begin(), latest->end(), [&](const FxRate& r) { return r.rate == wanted; });
    }));
  }
  QString cells(const char* sql) {
    return db->run<QString>([sql](Connection& c) {
        QStringList out;
        Statement select = c.prepare(sql);
        while (select.step()) {
          QStringList row;
          for (int i = 0; i < select.row().columnCount(); ++i) row << select.row().text(i);
          out << row.join(u' ');
        }
        return out.join(u'|');
      }).result();
  }
  InvestmentTransactionDialog& open(std::optional<qint64> investment) {
    dialog = new InvestmentTransactionDialog(container, investment);
    dialog->show();
    return *dialog;
  }
  template <class W>
  W& in(const char* name) {
    W* found = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  void choose(const char* combo, qint64 id) {
    auto& box = in<QComboBox>(combo);
    const int index = box.findData(id);
    ASSERT_GE(index, 0) << combo;
    box.setCurrentIndex(index);
    emit box.activated(index);
  }
  void chooseType(InvestmentTransactionType type) { choose("trade-type", code(type)); }
  QString text(const char* label) { return in<QLabel>(label).text(); }
  bool shown(const char* name) { return in<QWidget>(name).isVisibleTo(dialog); }
  QLineEdit& cash() { return in<QLineEdit>("trade-cash"); }
  // A buy of 10 at 12.50 of SAP (euros) from the dollar account.
  InvestmentTransactionDialog& crossBuy() {
    InvestmentTransactionDialog& opened = open(1);
    choose("trade-account", 1);
    in<QLineEdit>("trade-shares").setText(u"10"_s);
    in<QLineEdit>("trade-price").setText(u"12.50"_s);
    return opened;
  }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("trade.pvdb");
  StateContainer container;
  std::vector<StateSubscription> held;
  QPointer<InvestmentTransactionDialog> dialog;
};

TEST_F(TradeDialogTest, OneCurrencyBooksTheCashEffectWithoutACashSection) {
  const InvestmentTransactionDialog& opened = open(2);
  EXPECT_EQ(opened.chosenInvestment(), 2);
  EXPECT_EQ(in<QComboBox>("trade-investment").currentText(), u"ACME"_s);
  EXPECT_EQ(opened.chosenAccount(), std::nullopt);
  EXPECT_EQ(in<QComboBox>("trade-account").currentIndex(), -1);
  EXPECT_EQ(opened.type(), InvestmentTransactionType::buy);
  EXPECT_EQ(opened.date(), QDate::currentDate());
  for (const char* field : {"trade-shares", "trade-price", "trade-commission", "trade-dividend"}) {
    EXPECT_EQ(in<QLineEdit>(field).text(), u"0"_s) << field;
  }
  choose("trade-account", 1);
  in<QLineEdit>("trade-shares").setText(u"10"_s);
  in<QLineEdit>("trade-price").setText(u"12.50"_s);
  in<QLineEdit>("trade-commission").setText(u"1"_s);
  EXPECT_FALSE(shown("trade-cash-section"));
  EXPECT_TRUE(in<QLabel>("trade-price-prefix").text().isEmpty());
  QTest::mouseClick(&in<QPushButton>("trade-add"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr; })) << "a booked trade closes the dialog";
  EXPECT_EQ(cells("SELECT t.amount, t.comment FROM investment_transactions i JOIN transactions t "
                  "ON t.id = i.linked_transaction_id"),
            u"126 Buy 10 ACME"_s);
}

TEST_F(TradeDialogTest, TheCashFieldFollowsTheDirectInverseOrThroughBaseRate) {
  struct Case {
    const char* what;
    const char* rates;
    std::size_t count;
    const char* rate;
    const char* prefill;
    QString note;
  };
  const Case cases[] = {
      {"direct", "(2, 1, 1746093600, '1.0825')", 1, "1.0825", "135.31", u"1 EUR = 1.0825 USD, latest stored rate"_s},
      {"inverse", "(1, 2, 1746093600, '0.8')", 1, "0.8", "156.25", u"1 EUR = 1.25 USD, latest stored rate"_s},
      {"through the base", "(2, 3, 1746093600, '0.85'), (3, 1, 1746093600, '1.25')", 2, "0.85", "132.81",
       u"1 EUR = 1.0625 USD, latest stored rate, worked out through GBP"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rates(c.rates, c.count, c.rate);
    InvestmentTransactionDialog& opened = crossBuy();
    EXPECT_TRUE(shown("trade-cash-section"));
    EXPECT_EQ(text("trade-priced-in"), u"SAP is priced in EUR and this account is in USD."_s);
    EXPECT_EQ(text("trade-enter-in-security-currency"), u"Enter price, commission and dividend in EUR."_s);
    EXPECT_EQ(text("trade-total"), u"Total: \u20ac125.00"_s);
    EXPECT_EQ(text("trade-cash-label"), u"Cash debited (USD)"_s);
    EXPECT_EQ(in<QLabel>("trade-price-prefix").text(), u"\u20ac "_s);
    EXPECT_EQ(cash().text(), QString::fromLatin1(c.prefill));
    EXPECT_EQ(text("trade-cash-rate-note"), c.note);
    EXPECT_FALSE(shown("trade-cash-no-rate"));
    EXPECT_TRUE(in<QPushButton>("trade-add").isEnabled());
    if (c.what == std::string_view("direct")) testsupport::saveScreenshot(opened, u"investment_trade_cross"_s);
    delete dialog.data();
  }
}

TEST_F(TradeDialogTest, WithoutARateTheUserTypesTheAmount) {
  InvestmentTransactionDialog& opened = crossBuy();
  EXPECT_TRUE(shown("trade-cash-section"));
  EXPECT_TRUE(cash().text().isEmpty());
  EXPECT_EQ(text("trade-cash-no-rate"), u"No EUR to USD rate is stored."_s);
  EXPECT_EQ(text("trade-cash-enter"), u"Enter the amount debited."_s);
  EXPECT_FALSE(in<QPushButton>("trade-add").isEnabled()) << "an empty cash field fails";
  EXPECT_FALSE(shown("trade-cash-error")) << "but says nothing";

  QTest::keyClicks(&cash(), u"130.005"_s);
  EXPECT_FALSE(in<QPushButton>("trade-add").isEnabled());
  EXPECT_TRUE(shown("trade-cash-error")) << "too many places for the dollar";
  cash().selectAll();
  QTest::keyClicks(&cash(), u"130"_s);
  EXPECT_TRUE(in<QPushButton>("trade-add").isEnabled());
  testsupport::saveScreenshot(opened, u"investment_trade_no_rate"_s);

  QTest::mouseClick(&in<QPushButton>("trade-add"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr; }));
  EXPECT_EQ(cells("SELECT t.amount, i.count, i.price FROM investment_transactions i JOIN transactions t "
                  "ON t.id = i.linked_transaction_id"),
            u"130 10 12.5"_s);
}

TEST_F(TradeDialogTest, EachSavingStepHasItsWordsAndWritesNothing) {
  open(std::nullopt);
  const auto add = [&] { QTest::mouseClick(&in<QPushButton>("trade-add"), Qt::LeftButton); };
  add();
  EXPECT_EQ(text("trade-error"), u"Choose an investment."_s);
  choose("trade-investment", 2);
  add();
  EXPECT_EQ(text("trade-error"), u"Choose an account."_s);
  choose("trade-account", 1);
  in<QLineEdit>("trade-shares").setText(u"1.2.3"_s);
  add();
  EXPECT_EQ(text("trade-error"), u"Enter valid numbers."_s);

  // A failed booking shows the classified fault and lets the user try again.
  in<QLineEdit>("trade-shares").setText(u"1"_s);
  exec("CREATE TRIGGER refuse_trade BEFORE INSERT ON investment_transactions BEGIN SELECT RAISE(ABORT, 'no'); END");
  add();
  ASSERT_TRUE(spinUntil([&] { return in<QPushButton>("trade-add").isEnabled() && shown("trade-error"); }));
  EXPECT_EQ(text("trade-error"), u"Something went wrong. Please try again."_s);
  EXPECT_TRUE(in<QPushButton>("trade-cancel").isEnabled());
  EXPECT_EQ(cells("SELECT count(*) FROM transactions"), u"0"_s);
  EXPECT_EQ(cells("SELECT count(*) FROM investment_transactions"), u"0"_s);
}

}  // namespace
}  // namespace pv
