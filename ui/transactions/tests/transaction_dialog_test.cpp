#include "ui/transactions/transaction_dialog.h"

#include "database/access/schedules/schedule_amounts.h"
#include "database/tables/scheduled_transactions_table.h"
#include "ui/transactions/transaction_dialog_opener.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/calendar_day.h"
#include "core/tests/test_application.h"
#include "database/access/formulas/amount_functions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/tests/screenshots.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// A document with three accounts of portfolio 1 (Checking and Savings in
// dollars, Euro in euros), two payees and two categories.
class TransactionDialogTest : public ::testing::Test {
 protected:
  TransactionDialogTest() {
    testsupport::ensureApplication();
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"));
    exec(QStringLiteral("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES "
                        "(1, 'USD', 'US Dollar', '$', 2), (2, 'EUR', 'Euro', '\u20ac', 2)"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, "
                        "is_closed, updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1), "
                        "(2, 'Savings', 'a2', 1, 1, 1, '0', 0, 1), (3, 'Euro', 'a3', 1, 2, 2, '0', 0, 1)"));
    exec(QStringLiteral("INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
                        "(1, 'Food', 1, '0', 'c1', 1), (2, 'Rent', 1, '0', 'c2', 1)"));
    exec(QStringLiteral("INSERT INTO payees (id, name, portfolio_id, default_category_id, uid, updated_at) VALUES "
                        "(1, 'Bakery', 1, 1, 'y1', 1), (2, 'Landlord', 1, NULL, 'y2', 1)"));
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("entry.pvdb")});
    parent.resize(900, 800);
    parent.show();
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }

  // Services that count what they are asked and answer as the test says.
  TransactionDialogServices fakes() {
    TransactionDialogServices services;
    services.nextNumber = [this](qint64) {
      ++numberAsks;
      numberAnswer = std::make_shared<QPromise<QString>>();
      numberAnswer->start();
      return numberAnswer->future();
    };
    services.readForEdit = [this](qint64) {
      readAnswer = std::make_shared<QPromise<std::optional<HydratedTransaction>>>();
      readAnswer->start();
      return readAnswer->future();
    };
    services.loadFunctions = [this] {
      ++functionLoads;
      return QtFuture::makeReadyFuture(std::shared_ptr<AmountFunctionSource>());
    };
    return services;
  }

  TransactionDialog* open(TransactionDialogConfig config) {
    auto* dialog = new TransactionDialog(container, std::move(config), fakes(), &parent);
    dialog->open();
    return dialog;
  }

  template <class W>
  static W* in(QWidget& dialog, const char* name) {
    return dialog.findChild<W*>(QString::fromLatin1(name));
  }
  static QString shownError(QWidget& dialog, const char* name) {
    auto* label = in<QLabel>(dialog, name);
    return label != nullptr && label->isVisibleTo(&dialog) ? label->text() : QString();
  }
  // The lists have arrived: the empty name fields suggest every name.
  // The editor has read the stored transaction and the dialog has drawn it
  // (a turn of the event loop later: its loading line goes then).
  static bool drawnRead(TransactionDialog& dialog) {
    return dialog.ready() && !in<QWidget>(dialog, "transaction-loading")->isVisibleTo(&dialog);
  }
  static bool formsReady(TransactionDialog& dialog) {
    auto* payee = in<SuggestionField>(dialog, "transaction-payee");
    auto* category = in<SuggestionField>(dialog, "transaction-category");
    return payee != nullptr && category != nullptr && !payee->suggestions().empty() &&
           !category->suggestions().empty() &&
           in<QComboBox>(dialog, "transaction-transfer-account")->count() > 0;
  }

  static Transaction row(qint64 id, qint64 accountId, TransactionType type, const char* amount) {
    Transaction t;
    t.id = id;
    t.accountId = accountId;
    t.date = QDate(2024, 3, 7);
    t.type = code(type);
    t.amount = *Decimal::parse(QString::fromLatin1(amount));
    return t;
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("entry.pvdb");
  StateContainer container;
  QWidget parent;
  int numberAsks = 0;
  int functionLoads = 0;
  std::shared_ptr<QPromise<QString>> numberAnswer;
  std::shared_ptr<QPromise<std::optional<HydratedTransaction>>> readAnswer;
};

TEST_F(TransactionDialogTest, ANewTransactionStartsTodayAndTheLateNumberNeverOverwritesATypedOne) {
  TransactionDialog* dialog = open({1});
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New transaction"));
  EXPECT_EQ(in<QPushButton>(*dialog, "transaction-save")->text(), QStringLiteral("Add"));
  EXPECT_EQ(dialog->date(), QDate::currentDate());
  EXPECT_EQ(dialog->type(), TransactionType::withdrawal);
  EXPECT_EQ(dialog->state(), TransactionState::uncleared);
  EXPECT_TRUE(dialog->ready());
  ASSERT_TRUE(spinUntil([&] { return numberAsks == 1; })) << "asked after the first turn of the loop";
  auto* number = in<QLineEdit>(*dialog, "transaction-number");
  QTest::keyClicks(number, QStringLiteral("77"));
  numberAnswer->addResult(QStringLiteral("101"));
  numberAnswer->finish();
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(number->text(), QStringLiteral("77")) << "what was typed meanwhile stands";
  testsupport::saveScreenshot(*dialog, QStringLiteral("transaction_dialog_new"));
  delete dialog;

  TransactionDialog* untouched = open({1});
  ASSERT_TRUE(spinUntil([&] { return numberAsks == 2; }));
  numberAnswer->addResult(QStringLiteral("101"));
  numberAnswer->finish();
  auto* suggested = in<QLineEdit>(*untouched, "transaction-number");
  ASSERT_TRUE(spinUntil([&] { return suggested->text() == QStringLiteral("101"); }));

  TransactionDialog* failing = open({1});
  ASSERT_TRUE(spinUntil([&] { return numberAsks == 3; }));
  numberAnswer->setException(std::make_exception_ptr(std::runtime_error("locked")));
  numberAnswer->finish();
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_TRUE(in<QLineEdit>(*failing, "transaction-number")->text().isEmpty()) << "a failed lookup changes nothing";
}

TEST_F(TransactionDialogTest, ADuplicateKeepsItsValuesButNotItsDateOrNumberAndAScheduleKeepsItsNumber) {
  HydratedTransaction stored;
  stored.transaction = row(9, 1, TransactionType::withdrawal, "-12.5");
  stored.transaction.number = QStringLiteral("300");
  stored.transaction.comment = QStringLiteral("weekly");
  stored.transaction.state = code(TransactionState::reconciled);
  stored.payeeName = QStringLiteral("Bakery");
  stored.categoryName = QStringLiteral("Food");
  stored.lines = {{QStringLiteral("Food"), *Decimal::parse(QStringLiteral("10")), std::nullopt, QStringLiteral("a")},
                  {QString(), *Decimal::parse(QStringLiteral("-2.5")), 2, QString()}};
  stored.tagIds = {4, 7};
  TransactionDialog* copy = open({1, std::nullopt, TransactionPrefill::duplicateOf(stored)});
  ASSERT_TRUE(spinUntil([&] { return formsReady(*copy); }));
  EXPECT_EQ(copy->date(), QDate::currentDate());
  EXPECT_EQ(copy->state(), TransactionState::uncleared);
  EXPECT_EQ(in<QLineEdit>(*copy, "transaction-amount")->text(), QStringLiteral("12.5")) << "absolute";
  EXPECT_EQ(in<QLineEdit>(*copy, "transaction-payee")->text(), QStringLiteral("Bakery"));
  EXPECT_EQ(in<QLineEdit>(*copy, "transaction-comment")->text(), QStringLiteral("weekly"));
  EXPECT_TRUE(copy->splitMode());
  EXPECT_TRUE(in<QCheckBox>(*copy, "transaction-split")->isChecked());
  EXPECT_FALSE(in<QWidget>(*copy, "transaction-category-slot")->isVisibleTo(copy)) << "the lines take its place";
  ASSERT_EQ(copy->lines().size(), 2U);
  EXPECT_EQ(copy->lines()[1], (SplitLineText{QString(), QStringLiteral("-2.5"), 2, QString()}));
  EXPECT_EQ(copy->tagIds(), (std::set<qint64>{4, 7}));
  EXPECT_TRUE(in<QLineEdit>(*copy, "transaction-number")->text().isEmpty());
  ASSERT_TRUE(spinUntil([&] { return numberAsks == 1; })) << "the next number is suggested";

  TransactionPrefill scheduled;
  scheduled.type = TransactionType::deposit;
  scheduled.amount = *Decimal::parse(QStringLiteral("40"));
  scheduled.date = QDate(2030, 1, 5);
  scheduled.number = QStringLiteral("42");
  auto* entry = open({1, std::nullopt, scheduled, ScheduleEntryRequest{3, std::nullopt, std::nullopt, QDate(2030, 1, 5)}});
  EXPECT_EQ(entry->windowTitle(), QStringLiteral("Enter into register"));
  EXPECT_EQ(entry->date(), QDate(2030, 1, 5));
  EXPECT_EQ(entry->type(), TransactionType::deposit);
  ASSERT_TRUE(spinUntil([&] { return numberAsks == 2; }));
  numberAnswer->addResult(QStringLiteral("301"));
  numberAnswer->finish();
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(in<QLineEdit>(*entry, "transaction-number")->text(), QStringLiteral("42")) << "the schedule's number wins";
}

TEST_F(TransactionDialogTest, EditingReadsTheTransactionBackAndShowsTheSideOfTheAccountViewing) {
  // A transfer from Checking to Savings, opened from Savings' register.
  Transaction transfer = row(5, 1, TransactionType::transfer, "-20");
  transfer.state = code(TransactionState::cleared);
  transfer.transferAccountId = 2;
  transfer.transferAmount = *Decimal::parse(QStringLiteral("20"));
  transfer.transferState = code(TransactionState::imported);
  TransactionDialog* dialog = open({2, transfer});
  EXPECT_FALSE(dialog->ready());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit transaction"));
  EXPECT_TRUE(in<QWidget>(*dialog, "transaction-loading")->isVisibleTo(dialog));
  EXPECT_FALSE(in<QPushButton>(*dialog, "transaction-save")->isEnabled());
  ASSERT_NE(readAnswer, nullptr);
  HydratedTransaction read;
  read.transaction = transfer;
  read.categoryName = QStringLiteral("Rent");
  readAnswer->addResult(read);
  readAnswer->finish();
  ASSERT_TRUE(spinUntil([&] { return dialog->ready(); }));
  EXPECT_FALSE(dialog->viewedIsSource());
  EXPECT_EQ(dialog->sourceAccountId(), 1);
  EXPECT_EQ(dialog->state(), TransactionState::imported) << "Savings' side";
  EXPECT_EQ(dialog->otherSideState(), TransactionState::cleared) << "kept aside";
  EXPECT_EQ(in<QLabel>(*dialog, "transaction-state-label")->text(), QStringLiteral("State (this account)"));
  auto* states = in<QComboBox>(*dialog, "transaction-state");
  EXPECT_EQ(states->count(), 4) << "imported is offered: this side is imported";
  EXPECT_EQ(states->currentText(), QStringLiteral("Imported"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-amount")->text(), QStringLiteral("20"));
  EXPECT_TRUE(in<QWidget>(*dialog, "transaction-transfer")->isVisibleTo(dialog));
  EXPECT_FALSE(in<QWidget>(*dialog, "transaction-payee-slot")->isVisibleTo(dialog)) << "no payee on a transfer";
  EXPECT_EQ(in<QPushButton>(*dialog, "transaction-save")->text(), QStringLiteral("Save"));
  EXPECT_EQ(numberAsks, 0) << "an edit suggests no number";
  // Savings' side names where the money comes from, not Savings itself.
  auto* other = in<QComboBox>(*dialog, "transaction-transfer-account");
  ASSERT_TRUE(spinUntil([&] { return other->currentText() == QStringLiteral("Checking"); }))
      << other->currentText().toStdString();
  EXPECT_EQ(in<QLabel>(*dialog, "transaction-transfer-account-label")->text(), QStringLiteral("Transfer from account"));
  EXPECT_FALSE(other->isEnabled()) << "the source side is the row's own account";
  EXPECT_TRUE(dialog->validateFields());
  testsupport::saveScreenshot(*dialog, QStringLiteral("transaction_dialog_edit_transfer"));

  // The same transfer from Checking shows the row's own state.
  TransactionDialog* source = open({1, transfer});
  read.transaction.state = code(TransactionState::reconciled);
  readAnswer->addResult(read);
  readAnswer->finish();
  ASSERT_TRUE(spinUntil([&] { return source->ready(); }));
  EXPECT_EQ(source->state(), TransactionState::reconciled);
  EXPECT_EQ(source->otherSideState(), std::nullopt);
  EXPECT_EQ(in<QLabel>(*source, "transaction-state-label")->text(), QStringLiteral("State"));
  EXPECT_EQ(in<QComboBox>(*source, "transaction-state")->count(), 3) << "not imported on this side";
  auto* destination = in<QComboBox>(*source, "transaction-transfer-account");
  ASSERT_TRUE(spinUntil([&] { return destination->currentText() == QStringLiteral("Savings"); }));
  EXPECT_EQ(in<QLabel>(*source, "transaction-transfer-account-label")->text(), QStringLiteral("Transfer to account"));
  EXPECT_TRUE(destination->isEnabled());
}

TEST_F(TransactionDialogTest, AFailedReadShowsWhyWithOnlyCancelAndAVanishedOneClosesSilently) {
  TransactionDialog* failed = open({1, row(5, 1, TransactionType::withdrawal, "3")});
  readAnswer->setException(std::make_exception_ptr(std::runtime_error("disk")));
  readAnswer->finish();
  ASSERT_TRUE(spinUntil([&] { return !shownError(*failed, "transaction-failure").isEmpty(); }));
  EXPECT_EQ(shownError(*failed, "transaction-failure"), QStringLiteral("Something went wrong. Please try again."));
  EXPECT_FALSE(failed->ready());
  EXPECT_FALSE(in<QPushButton>(*failed, "transaction-save")->isEnabled());
  EXPECT_TRUE(in<QPushButton>(*failed, "transaction-cancel")->isEnabled());
  testsupport::saveScreenshot(*failed, QStringLiteral("transaction_dialog_read_failed"));
  QFuture<std::optional<ScheduleEntered>> cancelled = failed->answer();
  QTest::mouseClick(in<QPushButton>(*failed, "transaction-cancel"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return cancelled.isFinished(); }));
  EXPECT_EQ(cancelled.result(), std::nullopt);

  QPointer<TransactionDialog> gone = open({1, row(6, 1, TransactionType::withdrawal, "3")});
  QFuture<std::optional<ScheduleEntered>> answer = gone->answer();
  readAnswer->addResult(std::nullopt);
  readAnswer->finish();
  ASSERT_TRUE(spinUntil([&] { return gone.isNull(); })) << "deleted meanwhile: the dialog closes";
  EXPECT_TRUE(answer.isFinished());
  EXPECT_EQ(answer.result(), std::nullopt);
}

// The words themselves are the editor's (ledger/tests): here each field
// reaches the editor and its words show under that field.
TEST_F(TransactionDialogTest, EachFieldReachesTheEditorAndShowsItsOwnWords) {
  HydratedTransaction read;
  read.transaction = row(8, 1, TransactionType::withdrawal, "-1.005");
  struct Case {
    const char* field;
    const char* errorLabel;
    QString TransactionFields::*held;
    QString bad;
  };
  const QString tooLong(501, u'7');
  const Case cases[] = {
      {"transaction-amount", "transaction-amount-error", &TransactionFields::amount, QStringLiteral("0")},
      {"transaction-number", "transaction-number-error", &TransactionFields::number, tooLong},
      {"transaction-comment", "transaction-comment-error", &TransactionFields::comment, tooLong},
      {"transaction-payee", "transaction-payee-error", &TransactionFields::payee, tooLong},
      {"transaction-category", "transaction-category-error", &TransactionFields::category, tooLong},
  };
  TransactionDialog* dialog = open({1, read.transaction});
  readAnswer->addResult(read);
  readAnswer->finish();
  ASSERT_TRUE(spinUntil([&] { return drawnRead(*dialog) && formsReady(*dialog); }));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-amount")->text(), QStringLiteral("1.005"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto* field = in<QLineEdit>(*dialog, c.field);
    const QString before = field->text();
    field->setText(c.bad);
    EXPECT_EQ(dialog->editor().fields().*c.held, c.bad);
    EXPECT_FALSE(dialog->validateFields());
    EXPECT_FALSE(shownError(*dialog, c.errorLabel).isEmpty());
    field->setText(before);
  }
  EXPECT_TRUE(dialog->validateFields()) << "all back to good";
  for (const Case& c : cases) EXPECT_TRUE(shownError(*dialog, c.errorLabel).isEmpty()) << c.field;
  dialog->chooseType(TransactionType::transfer);
  EXPECT_FALSE(dialog->validateFields());
  EXPECT_EQ(shownError(*dialog, "transaction-transfer-account-error"), QStringLiteral("Choose an account to transfer to."));
}

TEST_F(TransactionDialogTest, AddingATransferWithoutItsAccountSaysSoWhereverTheFormIsScrolled) {
  parent.resize(900, 420);  // a short window: the form scrolls
  TransactionDialog* dialog = open({1});
  ASSERT_TRUE(spinUntil([&] { return formsReady(*dialog); }));
  QTest::mouseClick(in<QPushButton>(*dialog, "transaction-type-transfer"), Qt::LeftButton);
  in<QLineEdit>(*dialog, "transaction-amount")->setText(QStringLiteral("12"));
  auto* scroll = in<QScrollArea>(*dialog, "transaction-scroll");
  ASSERT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  // Down at the comment, far below the account list.
  in<QLineEdit>(*dialog, "transaction-comment")->setFocus();
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QTest::mouseClick(in<QPushButton>(*dialog, "transaction-save"), Qt::LeftButton);

  auto* words = in<QLabel>(*dialog, "transaction-transfer-account-error");
  EXPECT_EQ(shownError(*dialog, "transaction-transfer-account-error"), QStringLiteral("Choose an account to transfer to."));
  const QRect seen(words->mapTo(scroll->viewport(), QPoint(0, 0)), words->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(seen)) << "the words are in sight";
  EXPECT_TRUE(in<QComboBox>(*dialog, "transaction-transfer-account")->hasFocus());
  EXPECT_TRUE(dialog->isVisible()) << "nothing was stored";
  testsupport::saveScreenshot(*dialog, QStringLiteral("transaction_dialog_transfer_without_account"));
  dialog->reject();
}

TEST_F(TransactionDialogTest, APayeeFillsOnlyAnEmptyCategoryAndSurvivesATransferAndBack) {
  TransactionDialog* dialog = open({1});
  ASSERT_TRUE(spinUntil([&] { return formsReady(*dialog); }));
  auto* payee = in<SuggestionField>(*dialog, "transaction-payee");
  auto* category = in<QLineEdit>(*dialog, "transaction-category");
  payee->setFocus();
  QTest::keyClicks(payee, QStringLiteral("Bak"));
  ASSERT_FALSE(payee->suggestions().empty());
  payee->pick(0);
  EXPECT_EQ(payee->text(), QStringLiteral("Bakery"));
  EXPECT_EQ(category->text(), QStringLiteral("Food")) << "the payee's default category";

  category->setText(QStringLiteral("Rent"));
  payee->clear();
  QTest::keyClicks(payee, QStringLiteral("Bak"));
  payee->pick(0);
  EXPECT_EQ(category->text(), QStringLiteral("Rent")) << "a typed category stands";

  category->clear();
  auto* split = in<QCheckBox>(*dialog, "transaction-split");
  ASSERT_TRUE(split->isEnabled()) << split->isChecked() << split->isVisibleTo(dialog);
  split->click();
  EXPECT_TRUE(split->isChecked());
  EXPECT_TRUE(dialog->splitMode());
  payee->clear();
  QTest::keyClicks(payee, QStringLiteral("Bak"));
  payee->pick(0);
  EXPECT_TRUE(category->text().isEmpty()) << "nothing in split mode";
  in<QCheckBox>(*dialog, "transaction-split")->click();

  auto* amount = in<QLineEdit>(*dialog, "transaction-amount");
  amount->setText(QStringLiteral("10+2.5"));
  QTest::mouseClick(in<QPushButton>(*dialog, "transaction-type-transfer"), Qt::LeftButton);
  EXPECT_EQ(dialog->type(), TransactionType::transfer);
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-transfer-amount")->text(), QStringLiteral("12.50"))
      << "an empty transfer amount takes the amount's worked-out value";
  EXPECT_TRUE(dialog->transferAmountAuto());
  auto* destinations = in<QComboBox>(*dialog, "transaction-transfer-account");
  ASSERT_EQ(destinations->count(), 2) << "every other account of the portfolio";
  EXPECT_EQ(destinations->itemText(0), QStringLiteral("Savings"));
  QTest::mouseClick(in<QPushButton>(*dialog, "transaction-type-withdrawal"), Qt::LeftButton);
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-payee")->text(), QStringLiteral("Bakery"));
}

TEST_F(TransactionDialogTest, ATransferToItsOwnAccountIsRefusedAndTheDatePickerKeepsToItsRange) {
  TransactionPrefill self;
  self.type = TransactionType::transfer;
  self.amount = *Decimal::parse(QStringLiteral("5"));
  self.transferAccountId = 1;
  TransactionDialog* dialog = open({1, std::nullopt, self});
  ASSERT_TRUE(spinUntil([&] { return formsReady(*dialog); }));
  EXPECT_FALSE(dialog->validateFields());
  EXPECT_EQ(shownError(*dialog, "transaction-transfer-account-error"),
            QStringLiteral("A transfer must go to a different account."));

  QTest::mouseClick(in<QPushButton>(*dialog, "transaction-date"), Qt::LeftButton);
  LoftdeskDatePicker* picker = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    picker = dialog->findChild<LoftdeskDatePicker*>(QStringLiteral("transaction-date-picker"));
    return picker != nullptr && picker->isVisible();
  }));
  EXPECT_EQ(picker->calendar().minimumDate(), QDate(1900, 1, 1));
  EXPECT_EQ(picker->calendar().maximumDate(), QDate(2100, 1, 1));
  picker->calendar().setSelectedDate(QDate(1900, 1, 1));
  QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("date-picker-ok")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog->date() == QDate(1900, 1, 1); }));
  EXPECT_FALSE(in<QPushButton>(*dialog, "transaction-date")->text().isEmpty());
}

TEST_F(TransactionDialogTest, FormulaFunctionsAreLoadedOnlyOnceALetterIsTyped) {
  TransactionDialog* dialog = open({1});
  auto* amount = in<QLineEdit>(*dialog, "transaction-amount");
  QTest::keyClicks(amount, QStringLiteral("12+3*4"));
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(functionLoads, 0) << "plain numbers never load the ledger";
  EXPECT_FALSE(dialog->lettersTyped());
  QTest::keyClicks(amount, QStringLiteral("+Balance(\"Savings\")"));
  ASSERT_TRUE(spinUntil([&] { return functionLoads == 1; }));
  EXPECT_TRUE(dialog->lettersTyped());
  amount->setText(QStringLiteral("7"));
  EXPECT_TRUE(dialog->lettersTyped()) << "for the rest of the dialog's life";
  EXPECT_EQ(functionLoads, 1);
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

TEST_F(TransactionDialogTest, TheDocumentsOwnReaderHydratesTheStoredTransaction) {
  exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, payee_id, category_id, amount, "
                      "number, comment, uid, updated_at) VALUES (20, 1, %1, %2, %3, 2, 2, '-7.25', '12', 'rent', "
                      "'t20', 1)")
           .arg(storedSecondsOfCalendarDay(QDate(2024, 5, 1)))
           .arg(code(TransactionType::withdrawal))
           .arg(code(TransactionState::cleared)));
  Transaction existing = row(20, 1, TransactionType::withdrawal, "-7.25");
  auto* dialog = new TransactionDialog(container, {1, existing}, {}, &parent);
  dialog->open();
  ASSERT_TRUE(spinUntil([&] { return drawnRead(*dialog) && formsReady(*dialog); }));
  EXPECT_EQ(dialog->date(), QDate(2024, 5, 1));
  EXPECT_EQ(dialog->state(), TransactionState::cleared);
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-amount")->text(), QStringLiteral("7.25"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-number")->text(), QStringLiteral("12"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-payee")->text(), QStringLiteral("Landlord"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-category")->text(), QStringLiteral("Rent"));
  ASSERT_TRUE(spinUntil([&] { return !in<QLabel>(*dialog, "transaction-amount-symbol")->text().isEmpty(); }));
  EXPECT_EQ(in<QLabel>(*dialog, "transaction-amount-symbol")->text(), QStringLiteral("$ "));
  testsupport::saveScreenshot(*dialog, QStringLiteral("transaction_dialog_edit"));
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

TEST_F(TransactionDialogTest, EnteringAScheduleWithoutAWorkedOutAmountAnswersNoneAndShowsNothing) {
  ScheduledTransaction schedule;
  schedule.id = 4;
  schedule.accountId = 1;
  schedule.type = code(TransactionType::deposit);
  schedule.nextDate = QDate(2031, 2, 3);
  schedule.number = QStringLiteral("88");
  schedule.comment = QStringLiteral("pay");
  const QFuture<std::optional<ScheduleEntered>> none =
      showEnterScheduledDialog(container, &parent, QStringLiteral("Food"), QString(), schedule, {}, {}, {});
  EXPECT_TRUE(none.isFinished());
  EXPECT_EQ(none.result(), std::nullopt);
  EXPECT_EQ(parent.findChild<QWidget*>(QStringLiteral("transaction-dialog")), nullptr);

  ScheduleWorkedOut workedOut;
  workedOut.amount = *Decimal::parse(QStringLiteral("-30"));
  const QFuture<std::optional<ScheduleEntered>> answer =
      showEnterScheduledDialog(container, &parent, QStringLiteral("Food"), QString(), schedule, {}, {2}, workedOut);
  auto* dialog = static_cast<TransactionDialog*>(parent.findChild<QWidget*>(QStringLiteral("transaction-dialog")));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Enter into register"));
  EXPECT_EQ(dialog->date(), QDate(2031, 2, 3));
  EXPECT_EQ(dialog->type(), TransactionType::deposit);
  EXPECT_EQ(dialog->tagIds(), (std::set<qint64>{2}));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-amount")->text(), QStringLiteral("30"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-number")->text(), QStringLiteral("88"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "transaction-comment")->text(), QStringLiteral("pay"));
  QTest::mouseClick(in<QPushButton>(*dialog, "transaction-cancel"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  EXPECT_EQ(answer.result(), std::nullopt) << "Cancel enters nothing";
}

}  // namespace
}  // namespace pv
