#include "ui/transactions/split_editor.h"
#include "ui/transactions/transaction_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/transaction_save_words.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "core/validation.h"
#include "database/access/formulas/amount_functions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "investments/state/currency_state.h"
#include "investments/state/money_styles_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// Portfolio 1: Checking and Savings in dollars, Euro in euros, Pounds in
// pounds (the base currency) and Loose without a currency. Each test stores
// its rates, then opens the document.
class SplitAndTransferTest : public ::testing::Test {
 protected:
  SplitAndTransferTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2), "
         "(2, 'EUR', 'Euro', '\u20ac', 2), (3, 'GBP', 'Pound', '\u00a3', 2)");
    exec("INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '3')");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1), (2, 'Savings', 'a2', 1, 1, 1, '0', 0, 1), "
         "(3, 'Euro', 'a3', 1, 2, 2, '0', 0, 1), (4, 'Pounds', 'a4', 1, 3, 3, '0', 0, 1), "
         "(5, 'Loose', 'a5', 1, NULL, 4, '0', 0, 1)");
    exec("INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
         "(1, 'Food', 1, '0', 'c1', 1)");
    parent.resize(900, 800);
    parent.show();
  }
  ~SplitAndTransferTest() override { delete owned.data(); }

  void exec(const char* sql) {
    db->run<void>([sql = QString::fromUtf8(sql)](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }

  // Opens the document and waits until its styles and `rateCount` latest
  // rates are there.
  void openDocument(std::size_t rateCount = 0) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("split.pvdb")});
    held.push_back(container.listen(latestFxRatesProvider, [](const auto*, const auto&) {}));
    held.push_back(container.listen(currencyStyleSourceProvider, [](const auto*, const auto&) {}));
    held.push_back(container.listen(defaultCurrencyProvider, [](const auto*, const auto&) {}));
    ASSERT_TRUE(spinUntil([&] {
      return container.read(currencyStylesReadyProvider) && container.read(defaultCurrencyProvider) == 3 &&
             container.read(latestFxRatesProvider)->size() == rateCount;
    }));
  }

  // `documentFunctions`: the formula functions read from the document.
  TransactionDialog* open(TransactionDialogConfig config, std::optional<HydratedTransaction> read = std::nullopt,
                          bool documentFunctions = false) {
    TransactionDialogServices services;
    services.nextNumber = [](qint64) { return QtFuture::makeReadyFuture(QString()); };
    services.readForEdit = [read](qint64) { return QtFuture::makeReadyFuture(read); };
    if (!documentFunctions) {
      services.loadFunctions = [] { return QtFuture::makeReadyFuture(std::shared_ptr<AmountFunctionSource>()); };
    }
    auto* opened = new TransactionDialog(container, std::move(config), std::move(services), &parent);
    dialog = opened;
    owned = opened;
    opened->open();
    EXPECT_TRUE(spinUntil([&] {
      return opened->ready() && in<QComboBox>("transaction-transfer-account")->count() > 0 &&
             !in<QLabel>("transaction-amount-symbol")->text().isEmpty();
    }));
    return opened;
  }

  template <class W = QWidget>
  W* in(const QString& name) const {
    return dialog->findChild<W*>(name);
  }
  QLineEdit* lineAmount(int index) const { return in<QLineEdit>(QStringLiteral("split-line-%1-amount").arg(index)); }
  QString lineError(int index) const {
    auto* label = in<QLabel>(QStringLiteral("split-line-%1-amount-error").arg(index));
    return label != nullptr && label->isVisibleTo(dialog) ? label->text() : QString();
  }
  QString shown(const char* name) const {
    auto* label = in<QLabel>(QString::fromLatin1(name));
    return label != nullptr && label->isVisibleTo(dialog) ? label->text() : QString();
  }
  // Picks an entry of a list as a click on it does.
  static void choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  static void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  static Transaction row(qint64 id, qint64 accountId, TransactionType type, const char* amount) {
    Transaction t;
    t.id = id;
    t.accountId = accountId;
    t.date = QDate(2024, 3, 7);
    t.type = code(type);
    t.amount = *Decimal::parse(std::string_view(amount));
    return t;
  }
  // The picture once the queued shows and layouts have run.
  void snap(const QString& name) {
    ASSERT_TRUE(testsupport::passQueuedWork());
    testsupport::saveScreenshot(*dialog, name);
  }
  QString transferText() const { return in<QLineEdit>(QStringLiteral("transaction-transfer-amount"))->text(); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("split.pvdb");
  StateContainer container;
  std::vector<StateSubscription> held;
  QWidget parent;
  TransactionDialog* dialog = nullptr;  // the one open() made last
  QPointer<TransactionDialog> owned;
};

TEST_F(SplitAndTransferTest, TheSplitLinesShowWhatRemainsOfTheAmountAndAddTheRest) {
  const AppTheme theme = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
  openDocument();
  open({1});
  QTest::keyClicks(in<QLineEdit>(QStringLiteral("transaction-amount")), QStringLiteral("100.00"));
  in<QCheckBox>(QStringLiteral("transaction-split"))->click();
  ASSERT_EQ(dialog->lines().size(), 1U) << "ticking makes one line of the whole amount";
  EXPECT_EQ(lineAmount(0)->text(), QStringLiteral("100"));
  EXPECT_TRUE(in(QStringLiteral("split-editor"))->isVisibleTo(dialog));
  auto* remaining = in<QLabel>(QStringLiteral("split-remaining"));
  EXPECT_EQ(remaining->text(), QStringLiteral("Remaining: $0.00"));
  EXPECT_TRUE(remaining->font().bold());
  EXPECT_EQ(remaining->palette().color(QPalette::WindowText), theme.finance.positive);

  retype(lineAmount(0), QStringLiteral("74.50"));
  EXPECT_EQ(remaining->text(), QStringLiteral("Remaining: $25.50"));
  EXPECT_EQ(remaining->palette().color(QPalette::WindowText), theme.scheme.error);
  auto* add = in<QPushButton>(QStringLiteral("split-add"));
  EXPECT_EQ(add->text(), QStringLiteral("Add split line"));
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_EQ(dialog->lines().size(), 2U);
  EXPECT_EQ(lineAmount(1)->text(), QStringLiteral("25.5")) << "the remaining amount";
  EXPECT_EQ(remaining->text(), QStringLiteral("Remaining: $0.00"));

  QTest::keyClicks(in<QLineEdit>(QStringLiteral("split-line-1-category")), QStringLiteral("Food"));
  EXPECT_EQ(dialog->lines()[1].cat, QStringLiteral("Food"));
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_TRUE(lineAmount(2)->text().isEmpty()) << "nothing remains: an empty amount";
  QTest::keyClicks(lineAmount(2), QStringLiteral("-5.00"));
  EXPECT_EQ(remaining->text(), QStringLiteral("Remaining: $5.00")) << "a negative line raises what remains";
  lineAmount(2)->setText(QStringLiteral("1..2"));
  EXPECT_EQ(remaining->text(), QStringLiteral("Remaining: $0.00")) << "an unreadable line counts as nothing";
  retype(in<QLineEdit>(QStringLiteral("transaction-amount")), QStringLiteral("90"));
  EXPECT_EQ(remaining->text(), QStringLiteral("Remaining: -$10.00")) << "the remaining amount follows the amount";
}

TEST_F(SplitAndTransferTest, ALineWithAFormulaFunctionIsWorkedOutOnceTheFunctionsArrive) {
  exec("UPDATE accounts SET initial_balance = '15' WHERE id = 2");
  openDocument();
  open({1}, std::nullopt, true);
  in<QLineEdit>(QStringLiteral("transaction-amount"))->setText(QStringLiteral("100"));
  in<QCheckBox>(QStringLiteral("transaction-split"))->click();
  retype(lineAmount(0), QStringLiteral("Balance(\"Savings\")"));
  EXPECT_TRUE(dialog->lettersTyped()) << "a letter in a line counts";
  auto* echo = in<QLabel>(QStringLiteral("split-line-0-amount-understood"));
  ASSERT_TRUE(spinUntil([&] { return echo->text() == QStringLiteral("= 15.00"); })) << echo->text().toStdString();
  EXPECT_EQ(in<QLabel>(QStringLiteral("split-remaining"))->text(), QStringLiteral("Remaining: $85.00"));

  // Deleted while shown, with a formula in the focused field: the field is
  // left while the dialog's functions still live.
  retype(in<QLineEdit>(QStringLiteral("transaction-amount")), QStringLiteral("Balance(\"Savings\")+1"));
  ASSERT_TRUE(in<QLineEdit>(QStringLiteral("transaction-amount"))->hasFocus());
  delete owned.data();
  EXPECT_TRUE(owned.isNull());
}

TEST_F(SplitAndTransferTest, EachLineIsCheckedAndTheSavesRefusalShowsUnderTheLines) {
  openDocument();
  open({1});
  in<QCheckBox>(QStringLiteral("transaction-split"))->click();
  ASSERT_EQ(dialog->lines().size(), 1U);
  EXPECT_EQ(lineAmount(0)->text(), QStringLiteral("0")) << "an empty amount gives a line of 0";
  in<QLineEdit>(QStringLiteral("transaction-amount"))->setText(QStringLiteral("10"));
  struct Case {
    QString text;
    QString words;
    QString category{};  // the line's; made from its text on save
  };
  const int most = TextRule{}.max;
  const Case cases[] = {
      {QStringLiteral("0"), QStringLiteral("Split amount must not be zero.")},
      {QStringLiteral("1.234"), QStringLiteral("Split amount allows at most 2 decimal places.")},
      {QStringLiteral("-5"), QString()},
      {QStringLiteral("2*5"), QString()},
      {QString(), QString()},
      {QStringLiteral("5"), QStringLiteral("Category must be at most %1 characters.").arg(most), QString(most + 1, u'c')},
      {QStringLiteral("5"), QString(), QString(most, u'c')},
  };
  for (const Case& c : cases) {
    in<QLineEdit>(QStringLiteral("split-line-0-category"))->setText(c.category);
    lineAmount(0)->setText(c.text);
    // The check Save runs first; lines that pass would be stored.
    (void)dialog->validateFields();
    EXPECT_EQ(lineError(0), c.words) << c.text.toStdString();
  }
  SplitEditor* editor = dialog->findChild<SplitEditor*>(QStringLiteral("split-editor"));
  ASSERT_NE(editor, nullptr);
  const auto words = [&](const TransactionSaveRefused& refused) { return wordsIn(refused, *l10nOf(dialog)); };
  editor->showRefusal(words(TransactionSaveRefused{TransactionSaveProblem::noSplitLines, {}, {}}));
  EXPECT_EQ(shown("split-refusal"), QStringLiteral("Add at least one split line."));
  editor->showRefusal(words(
      TransactionSaveRefused{TransactionSaveProblem::splitTotal, QStringLiteral("$9.00"), QStringLiteral("$10.00")}));
  EXPECT_EQ(shown("split-refusal"), QStringLiteral("Split lines total $9.00 but the amount is $10.00."));
  snap(QStringLiteral("transaction_dialog_split_refused"));
  editor->showRefusal(std::nullopt);
  EXPECT_TRUE(shown("split-refusal").isEmpty());

  lineAmount(0)->setText(QStringLiteral("0"));
  in<QCheckBox>(QStringLiteral("transaction-split"))->click();
  EXPECT_TRUE(dialog->validateFields()) << "lines are not checked once split mode is off";
  EXPECT_EQ(dialog->lines().size(), 1U) << "the lines stay in the dialog";

  in<QCheckBox>(QStringLiteral("transaction-split"))->click();
  EXPECT_EQ(lineAmount(0)->text(), QStringLiteral("0")) << "ticked again, the kept line is back";
  QTest::mouseClick(in<QToolButton>(QStringLiteral("split-line-0-remove")), Qt::LeftButton);
  EXPECT_TRUE(dialog->lines().empty());
  ASSERT_TRUE(spinUntil([&] { return lineAmount(0) == nullptr; }));
  EXPECT_EQ(in<QLabel>(QStringLiteral("split-remaining"))->text(), QStringLiteral("Remaining: $10.00"));
}

TEST_F(SplitAndTransferTest, ALineBecomesATransferAndBackWithItsCategoryKept) {
  openDocument();
  open({1});
  in<QLineEdit>(QStringLiteral("transaction-amount"))->setText(QStringLiteral("40"));
  in<QCheckBox>(QStringLiteral("transaction-split"))->click();
  QTest::keyClicks(in<QLineEdit>(QStringLiteral("split-line-0-category")), QStringLiteral("Food"));
  auto* flip = in<QToolButton>(QStringLiteral("split-line-0-switch"));
  EXPECT_EQ(flip->toolTip(), QStringLiteral("Make this a transfer to another account"));
  QTest::mouseClick(flip, Qt::LeftButton);
  auto* to = in<QComboBox>(QStringLiteral("split-line-0-transfer"));
  EXPECT_TRUE(to->isVisibleTo(dialog));
  EXPECT_FALSE(in(QStringLiteral("split-line-0-category"))->isVisibleTo(dialog));
  EXPECT_EQ(to->count(), 4) << "every other account of the portfolio";
  EXPECT_EQ(to->currentText(), QStringLiteral("Savings")) << "the first choice";
  EXPECT_EQ(dialog->lines()[0].transferAccountId, 2);
  choose(to, QStringLiteral("Euro"));
  EXPECT_EQ(dialog->lines()[0].transferAccountId, 3);
  EXPECT_EQ(flip->toolTip(), QStringLiteral("Make this a category"));
  snap(QStringLiteral("transaction_dialog_split_transfer_line"));
  QTest::mouseClick(flip, Qt::LeftButton);
  EXPECT_EQ(dialog->lines()[0].transferAccountId, std::nullopt);
  EXPECT_EQ(in<QLineEdit>(QStringLiteral("split-line-0-category"))->text(), QStringLiteral("Food"));
  EXPECT_EQ(dialog->lines()[0].cat, QStringLiteral("Food"));
}

TEST_F(SplitAndTransferTest, AnEditedSplitTransactionKeepsItsStoredLinesUntilOneChanges) {
  openDocument();
  HydratedTransaction stored;
  stored.transaction = row(7, 1, TransactionType::withdrawal, "-12.505");
  stored.lines = {{QStringLiteral("Food"), *Decimal::parse(QStringLiteral("10.005")), std::nullopt, QStringLiteral("a")},
                  {QString(), *Decimal::parse(QStringLiteral("2.5")), 2, QString()}};
  open({1, stored.transaction}, stored);
  SplitEditor* editor = dialog->findChild<SplitEditor*>(QStringLiteral("split-editor"));
  ASSERT_EQ(dialog->lines().size(), 2U);
  EXPECT_EQ(lineAmount(0)->text(), QStringLiteral("10.005"));
  // The transfer line names its account once the accounts are in.
  EXPECT_TRUE(spinUntil([&] {
    auto* to = in<QComboBox>(QStringLiteral("split-line-1-transfer"));
    return to != nullptr && to->currentText() == QStringLiteral("Savings");
  }));
  EXPECT_TRUE(editor->unchangedFrom(stored));
  EXPECT_TRUE(dialog->validateFields()) << "stored amounts pass with their extra decimals";
  snap(QStringLiteral("transaction_dialog_split_edit"));

  retype(lineAmount(1), QStringLiteral("2.50"));
  EXPECT_TRUE(editor->unchangedFrom(stored)) << "the same value retyped";
  retype(lineAmount(0), QStringLiteral("10.006"));
  EXPECT_FALSE(editor->unchangedFrom(stored));
  EXPECT_FALSE(dialog->validateFields());
  EXPECT_EQ(lineError(0), QStringLiteral("Split amount allows at most 2 decimal places."));
  retype(lineAmount(0), QStringLiteral("10.005"));
  EXPECT_TRUE(editor->unchangedFrom(stored));
  QTest::mouseClick(in<QPushButton>(QStringLiteral("split-add")), Qt::LeftButton);
  EXPECT_FALSE(editor->unchangedFrom(stored)) << "a line more";
}

TEST_F(SplitAndTransferTest, AOneCurrencyTransferIsReadOnlyAndFollowsTheAmount) {
  openDocument();
  open({1});
  auto* amount = in<QLineEdit>(QStringLiteral("transaction-amount"));
  amount->setText(QStringLiteral("10+2.5"));
  QTest::mouseClick(in<QPushButton>(QStringLiteral("transaction-type-transfer")), Qt::LeftButton);
  choose(in<QComboBox>(QStringLiteral("transaction-transfer-account")), QStringLiteral("Savings"));
  auto* received = in<QLineEdit>(QStringLiteral("transaction-transfer-amount"));
  EXPECT_TRUE(received->isReadOnly());
  EXPECT_EQ(received->text(), QStringLiteral("12.50")) << "the formula's result";
  EXPECT_EQ(shown("transaction-transfer-amount-hint"),
            QStringLiteral("Defaults to the amount; differs only for multi-currency"));
  EXPECT_FALSE(in(QStringLiteral("transaction-exchange-rate-box"))->isVisibleTo(dialog));
  retype(amount, QStringLiteral("30"));
  EXPECT_EQ(received->text(), QStringLiteral("30")) << "at once";
  EXPECT_TRUE(dialog->transferAmountAuto());
  received->setText(QStringLiteral("31"));
  ASSERT_TRUE(spinUntil([&] { return received->text() == QStringLiteral("30"); }))
      << "after the drawing it is the amount again";
  EXPECT_TRUE(dialog->validateFields());
}

TEST_F(SplitAndTransferTest, AnUnchangedStoredTransferShowsItsOwnReceivedAmount) {
  openDocument();
  Transaction transfer = row(5, 1, TransactionType::transfer, "-20");
  transfer.transferAccountId = 2;
  transfer.transferAmount = *Decimal::parse(QStringLiteral("19.5"));
  HydratedTransaction read;
  read.transaction = transfer;
  open({1, transfer}, read);
  auto* received = in<QLineEdit>(QStringLiteral("transaction-transfer-amount"));
  EXPECT_EQ(received->text(), QStringLiteral("19.5"));
  EXPECT_TRUE(received->isReadOnly());
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(received->text(), QStringLiteral("19.5")) << "not pulled to the amount while nothing changed";
  retype(in<QLineEdit>(QStringLiteral("transaction-amount")), QStringLiteral("25"));
  EXPECT_EQ(received->text(), QStringLiteral("25"));
}

// EUR to USD at 1.1.
class CrossCurrencyTransferTest : public SplitAndTransferTest {};

TEST_F(CrossCurrencyTransferTest, TheStoredRateFillsTheAmountUntilTheUserTypesOne) {
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES (1, 2, 1, 1704880800, "
       "'1.1')");
  openDocument(1);
  open({3});
  auto* amount = in<QLineEdit>(QStringLiteral("transaction-amount"));
  amount->setText(QStringLiteral("100.00"));
  EXPECT_EQ(in<QLabel>(QStringLiteral("transaction-amount-symbol"))->text(), QStringLiteral("\u20ac "));
  dialog->chooseType(TransactionType::transfer);
  choose(in<QComboBox>(QStringLiteral("transaction-transfer-account")), QStringLiteral("Checking"));
  auto* received = in<QLineEdit>(QStringLiteral("transaction-transfer-amount"));
  EXPECT_FALSE(received->isReadOnly());
  EXPECT_EQ(received->text(), QStringLiteral("110.00"));
  EXPECT_EQ(in<QLabel>(QStringLiteral("transaction-transfer-amount-symbol"))->text(), QStringLiteral("$ "));
  EXPECT_EQ(shown("transaction-transfer-amount-hint"), QStringLiteral("Required: the amount Checking receives, in USD"));
  EXPECT_EQ(shown("transaction-exchange-rate"), QStringLiteral("1 EUR = 1.1 USD"));
  retype(amount, QStringLiteral("200"));
  EXPECT_EQ(received->text(), QStringLiteral("220.00")) << "written by the dialog, it follows";
  snap(QStringLiteral("transaction_dialog_transfer_rate"));

  retype(received, QStringLiteral("120"));
  EXPECT_FALSE(dialog->transferAmountAuto());
  retype(amount, QStringLiteral("100"));
  EXPECT_EQ(received->text(), QStringLiteral("120")) << "a typed figure stands";
  EXPECT_EQ(shown("transaction-exchange-rate"), QStringLiteral("1 EUR = 1.2 USD"));
  retype(amount, QStringLiteral("50"));
  EXPECT_EQ(received->text(), QStringLiteral("120"));
  EXPECT_EQ(shown("transaction-exchange-rate"), QStringLiteral("1 EUR = 2.4 USD"));
  retype(amount, QStringLiteral("30"));
  EXPECT_EQ(shown("transaction-exchange-rate"), QStringLiteral("1 EUR = 4 USD"));
  EXPECT_TRUE(dialog->validateFields());

  // An account without a currency counts as the dollar row.
  choose(in<QComboBox>(QStringLiteral("transaction-transfer-account")), QStringLiteral("Loose"));
  EXPECT_EQ(received->text(), QStringLiteral("120")) << "still typed";
  received->clear();
  choose(in<QComboBox>(QStringLiteral("transaction-transfer-account")), QStringLiteral("Loose"));
  EXPECT_EQ(received->text(), QStringLiteral("33.00")) << "a blank typed amount is filled again";
  EXPECT_TRUE(dialog->transferAmountAuto());
}

TEST_F(CrossCurrencyTransferTest, ThroughTheBaseOrWithNoRateAtAll) {
  // EUR to GBP and GBP to USD, nothing between EUR and USD.
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES "
       "(1, 2, 3, 1704880800, '0.85'), (2, 3, 1, 1704880800, '1.25')");
  openDocument(2);
  TransactionPrefill prefill;
  prefill.type = TransactionType::transfer;
  prefill.amount = *Decimal::parse(QStringLiteral("100"));
  prefill.transferAccountId = 1;
  open({3, std::nullopt, prefill});
  // A prefill without a received amount leaves it blank until the amount
  // or the destination changes.
  EXPECT_TRUE(transferText().isEmpty());
  choose(in<QComboBox>(QStringLiteral("transaction-transfer-account")), QStringLiteral("Checking"));
  ASSERT_TRUE(spinUntil([&] { return transferText() == QStringLiteral("106.25"); })) << transferText().toStdString();
  EXPECT_EQ(shown("transaction-exchange-rate"), QStringLiteral("1 EUR = 1.0625 USD, worked out through GBP"));
}

TEST_F(CrossCurrencyTransferTest, AnEditedTransferStoredWithoutItsReceivedAmountIsFilledOnceTheRatesAreKnown) {
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES (1, 2, 1, 1704880800, "
       "'1.1')");
  openDocument(1);
  Transaction bare = row(6, 3, TransactionType::transfer, "-100");
  bare.transferAccountId = 1;
  HydratedTransaction read;
  read.transaction = bare;
  open({3, bare}, read);
  ASSERT_TRUE(spinUntil([&] { return transferText() == QStringLiteral("110.00"); })) << transferText().toStdString();
  EXPECT_TRUE(dialog->transferAmountAuto());
  EXPECT_EQ(shown("transaction-exchange-rate"), QStringLiteral("1 EUR = 1.1 USD"));

  // Once only: emptied by hand, it stays empty and is required.
  retype(in<QLineEdit>(QStringLiteral("transaction-transfer-amount")), QString());
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_TRUE(transferText().isEmpty());
  EXPECT_FALSE(dialog->validateFields());
  EXPECT_EQ(shown("transaction-transfer-amount-error"), QStringLiteral("Transfer amount is required."));
}

TEST_F(SplitAndTransferTest, WithNoUsableRateTheReceivedAmountStaysEmptyAndRequired) {
  openDocument();
  open({3});
  in<QLineEdit>(QStringLiteral("transaction-amount"))->setText(QStringLiteral("100"));
  dialog->chooseType(TransactionType::transfer);
  choose(in<QComboBox>(QStringLiteral("transaction-transfer-account")), QStringLiteral("Pounds"));
  EXPECT_TRUE(transferText().isEmpty());
  EXPECT_EQ(shown("transaction-exchange-rate"), QStringLiteral("No exchange rate is stored for this pair."));
  EXPECT_EQ(shown("transaction-transfer-amount-hint"), QStringLiteral("Required: the amount Pounds receives, in GBP"));
  snap(QStringLiteral("transaction_dialog_transfer_no_rate"));
  EXPECT_FALSE(dialog->validateFields());
  EXPECT_EQ(shown("transaction-transfer-amount-error"), QStringLiteral("Transfer amount is required."));
}

}  // namespace
}  // namespace pv
