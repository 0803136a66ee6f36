// Editing register cells in place on a real document: which cells open an
// editor and which the dialog, the saves behind Enter, Tab and leaving, the
// moves of the current cell, refusals, the duplicate check-number question,
// the date and state pickers, and the grid's keys while an editor is open.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/state/state_container.h"
#include "app/tests/query_cells.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "ledger/register/register_column_prefs.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/inline/inline_name_editor.h"
#include "ui/register/inline/register_inline_flow.h"
#include "ui/register/page/register_page.h"
#include "ui/register/tests/register_test_openers.h"

namespace pv {
namespace {

using testsupport::spinUntil;
using testsupport::storedDay;
using namespace std::chrono_literals;

// Checking on 100: Grocer -50 (number 100), -20 (number 101), +5, and a
// transfer of 10 to Savings.
class RegisterInlineFlowTest : public ::testing::Test {
 protected:
  RegisterInlineFlowTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 0, '100', 1), "
                        "(3, 'Savings', 'a3', 1, %1, 1, '0', 1)")
             .arg(code(AccountType::checking)));
    exec("INSERT INTO payees (id, name, uid, portfolio_id, updated_at) VALUES (7, 'Grocer', 'y7', 1, 1), "
         "(8, 'Landlord', 'y8', 1, 1)");
    transaction(1, "2024-01-05", TransactionType::withdrawal, "50", "100", "7");
    transaction(2, "2024-01-10", TransactionType::withdrawal, "20", "101", "NULL");
    transaction(3, "2024-01-11", TransactionType::deposit, "5", "", "NULL");
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, transfer_account_id, "
                        "updated_at) VALUES (4, 2, %1, %2, 0, '10', 3, 1)")
             .arg(storedDay("2024-01-12"))
             .arg(code(TransactionType::transfer)));
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  // A change made elsewhere: the watches hear it.
  void write(const QString& sql) {
    db->transaction<int>([sql](TransactionContext& tx) {
        tx.connection().prepare(sql).run();
        tx.connection().noteWritten(QStringLiteral("transactions"));
        return 0;
      }).waitForFinished();
  }
  void transaction(qint64 id, const char* on, TransactionType type, const char* amount, const char* number,
                   const char* payee) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, number, payee_id, "
                        "updated_at) VALUES (%1, 2, %2, %3, 0, '%4', '%5', %6, 1)")
             .arg(id)
             .arg(storedDay(on))
             .arg(code(type))
             .arg(QString::fromLatin1(amount), QString::fromLatin1(number), QString::fromLatin1(payee)));
  }
  QString text(const QString& sql) { return testsupport::queryText(*db, sql); }
  QString column(qint64 id, const char* name) {
    return text(QStringLiteral("SELECT %1 FROM transactions WHERE id = %2").arg(QString::fromLatin1(name)).arg(id));
  }

  std::unique_ptr<RegisterPage> open() {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("inline.pvdb")});
    auto page = std::make_unique<RegisterPage>(container);
    snackBars = new SnackBarHost(page.get(), clock);
    page->resize(1200, 600);
    page->show();
    page->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
    // The money style builds the grid a last time: wait for the amounts.
    EXPECT_TRUE(spinUntil([&] {
      const RegisterGrid* grid = gridOf(*page);
      return grid != nullptr && grid->model().rowCount() == 4 && grid->model().moneyStyle().has_value();
    }));
    QCoreApplication::processEvents();
    return page;
  }
  static RegisterGrid* gridOf(QWidget& page) { return page.findChild<RegisterGrid*>(QStringLiteral("register-grid")); }
  static QModelIndex cell(QWidget& page, qint64 id, RegisterField field) {
    const RegisterGrid& grid = *gridOf(page);
    const std::optional<int> row = grid.model().rowOfId(id);
    return row ? grid.model().index(*row, columnIndex(field)) : QModelIndex();
  }
  static void doubleClick(QWidget& page, qint64 id, RegisterField field) {
    // A dialog that closed hands the activation back to the page, as a desktop does.
    if (!page.isActiveWindow()) {
      page.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    QTableView& view = gridOf(page)->view();
    const QModelIndex index = cell(page, id, field);
    ASSERT_TRUE(index.isValid());
    view.scrollTo(index);
    const QPoint at = view.visualRect(index).center();
    // A lone double-click event reads as a press: the first click comes first.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
  }
  // The editor of that cell, once it has the focus.
  template <class W = QLineEdit>
  static W* editorOf(QWidget& page, qint64 id, const char* field) {
    // An editor closed before may linger, hidden, until it is deleted.
    W* found = nullptr;
    spinUntil([&] {
      for (W* editor : page.findChildren<W*>(QStringLiteral("inline-%1-%2").arg(id).arg(QString::fromLatin1(field)))) {
        if (editor->isVisible() && editor->hasFocus()) found = editor;
      }
      return found != nullptr;
    });
    return found;
  }
  static bool noEditor(RegisterPage& page) {
    return spinUntil([&] { return page.inlineFlow() != nullptr && !page.inlineFlow()->editing(); });
  }
  static std::optional<std::pair<qint64, RegisterField>> current(QWidget& page) {
    const RegisterGrid& grid = *gridOf(page);
    const QModelIndex at = grid.view().currentIndex();
    if (!at.isValid()) return std::nullopt;
    return std::pair(grid.model().rowAt(at.row()).id, *fieldAt(at.column()));
  }
  static std::pair<qint64, RegisterField> at(qint64 id, RegisterField field) { return {id, field}; }
  static void retype(QLineEdit& editor, const QString& text) {
    editor.selectAll();
    QTest::keyClicks(&editor, text);
  }
  std::vector<testsupport::RegisterDialogRequest> dialogRequests() { return openers.dialog->requests; }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 2, 15), QTime(12, 0)));
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("inline.pvdb");
  testsupport::RegisterOpeners openers;
  StateContainer container{testsupport::withOverrides(openers.overrides(),
                                         Override::of(registerClockProvider,
                                                      ComputedProvider<std::shared_ptr<Clock>>(
                                                          QStringLiteral("registerClockProvider"),
                                                          [this](Ref&) -> std::shared_ptr<Clock> { return clock; })))};
  SnackBarHost* snackBars = nullptr;
};

TEST_F(RegisterInlineFlowTest, EnterSavesTheNameAndMovesTheCurrentCellDown) {
  const std::unique_ptr<RegisterPage> page = open();
  doubleClick(*page, 1, RegisterField::payee);
  auto* editor = editorOf<InlineNameEditor>(*page, 1, "payee");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("Grocer"));
  EXPECT_EQ(current(*page), at(1, RegisterField::payee));
  retype(*editor, QStringLiteral("Baker"));
  testsupport::saveScreenshot(*page, QStringLiteral("register_inline_payee_editor"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] {
    return text(QStringLiteral("SELECT p.name FROM transactions t JOIN payees p ON p.id = t.payee_id "
                               "WHERE t.id = 1")) == QStringLiteral("Baker");
  }));
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(current(*page), at(2, RegisterField::payee));
  EXPECT_TRUE(gridOf(*page)->view().hasFocus());
  // The selection went along: one row, no "2 selected" under the grid.
  EXPECT_EQ(gridOf(*page)->selectedRowIds(), std::vector<qint64>{2});
  EXPECT_EQ(gridOf(*page)->selectionFigures().count, 1);
  EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("register-selection-status"))->isVisible());

  // The same text again saves nothing, yet the current cell moves as after a save.
  doubleClick(*page, 2, RegisterField::payee);
  editor = editorOf<InlineNameEditor>(*page, 2, "payee");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(current(*page), at(3, RegisterField::payee));
  EXPECT_EQ(column(2, "updated_at"), QStringLiteral("1"));
}

TEST_F(RegisterInlineFlowTest, CellsThatAreNotEditedInPlaceOpenTheTransactionDialog) {
  const std::unique_ptr<RegisterPage> page = open();
  struct Case {
    qint64 id;
    RegisterField field;
  };
  // The balance, the deposit of a withdrawal, a transfer's payee and amount.
  const Case cases[] = {{1, RegisterField::balance},
                        {1, RegisterField::deposit},
                        {4, RegisterField::payee},
                        {4, RegisterField::withdrawal}};
  std::vector<testsupport::RegisterDialogRequest> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(columnIndex(c.field));
    doubleClick(*page, c.id, c.field);
    expected.push_back({.accountId = 2, .transactionId = c.id});
    ASSERT_TRUE(spinUntil([&] { return dialogRequests() == expected; }));
    EXPECT_FALSE(page->inlineFlow()->editing());
  }
}

TEST_F(RegisterInlineFlowTest, TabMovesAlongTheVisibleColumnsAndNeverWraps) {
  const std::unique_ptr<RegisterPage> page = open();
  doubleClick(*page, 1, RegisterField::payee);
  QLineEdit* editor = editorOf<InlineNameEditor>(*page, 1, "payee");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(current(*page), at(1, RegisterField::category));

  doubleClick(*page, 1, RegisterField::comment);
  editor = editorOf(*page, 1, "comment");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("weekly shop"));
  QTest::keyClick(editor, Qt::Key_Tab);
  ASSERT_TRUE(spinUntil([&] { return column(1, "comment") == QStringLiteral("weekly shop"); }));
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(current(*page), at(1, RegisterField::comment));

  container.controller(registerColumnPrefsProvider).setShown(QStringLiteral("category"), false);
  ASSERT_TRUE(spinUntil([&] { return gridOf(*page)->columnHidden(RegisterField::category); }));
  doubleClick(*page, 2, RegisterField::payee);
  editor = editorOf<InlineNameEditor>(*page, 2, "payee");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(current(*page), at(2, RegisterField::s));
}

TEST_F(RegisterInlineFlowTest, ARefusedAmountKeepsTheTypedTextAndTheLastRowKeepsItsCell) {
  const std::unique_ptr<RegisterPage> page = open();
  doubleClick(*page, 1, RegisterField::withdrawal);
  QLineEdit* editor = editorOf(*page, 1, "withdrawal");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  retype(*editor, QStringLiteral("12.345"));
  QTest::keyClick(editor, Qt::Key_Return);
  const QString words = QStringLiteral("Amount allows at most 2 decimal places.");
  ASSERT_TRUE(spinUntil([&] { return isShowingFailureSnackBar(*snackBars, words); }));
  testsupport::saveScreenshot(*page, QStringLiteral("register_inline_amount_refused"));
  EXPECT_TRUE(page->inlineFlow()->editing());
  EXPECT_EQ(editor->text(), QStringLiteral("12.345"));
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(column(1, "amount"), QStringLiteral("50"));

  retype(*editor, QStringLiteral("12.5"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(noEditor(*page));
  ASSERT_TRUE(spinUntil([&] {
    const RegisterGrid& grid = *gridOf(*page);
    return grid.model().rowAt(*grid.model().rowOfId(4)).balance == Decimal::fromUnscaled(625, 1);
  }));
  EXPECT_EQ(current(*page), at(2, RegisterField::withdrawal));

  // Enter on the last row saves and leaves the current cell where it is.
  doubleClick(*page, 4, RegisterField::comment);
  editor = editorOf(*page, 4, "comment");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("to savings"));
  QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(spinUntil([&] { return column(4, "comment") == QStringLiteral("to savings"); }));
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(current(*page), at(4, RegisterField::comment));
}

TEST_F(RegisterInlineFlowTest, AReusedCheckNumberIsQuestionedAndNoKeepsTheEditor) {
  const std::unique_ptr<RegisterPage> page = open();
  container.controller(registerColumnPrefsProvider).setShown(QStringLiteral("num"), true);
  ASSERT_TRUE(spinUntil([&] { return !gridOf(*page)->columnHidden(RegisterField::num); }));
  const auto question = [&page]() -> QDialog* {
    QDialog* shown = nullptr;
    spinUntil([&] {
      for (QDialog* open : page->findChildren<QDialog*>(QStringLiteral("duplicate-check-number"))) {
        if (open->isVisible()) shown = open;
      }
      return shown != nullptr;
    });
    return shown;
  };

  // Yes saves the reused number.
  doubleClick(*page, 2, RegisterField::num);
  QLineEdit* editor = editorOf(*page, 2, "num");
  ASSERT_NE(editor, nullptr);
  retype(*editor, QStringLiteral(" 100 "));
  QTest::keyClick(editor, Qt::Key_Return);
  QDialog* dialog = question();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Duplicate check number"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("duplicate-check-number-text"))->text(),
            QStringLiteral("Check number 100 has already been used in one of the transactions in this account. Do "
                           "you really want to use it again?"));
  testsupport::saveScreenshot(*dialog, QStringLiteral("register_duplicate_check_number"));
  dialog->findChild<QPushButton*>(QStringLiteral("duplicate-check-number-yes"))->click();
  ASSERT_TRUE(spinUntil([&] { return column(2, "number") == QStringLiteral("100"); }));
  ASSERT_TRUE(noEditor(*page));

  // A number with a letter, and the unchanged number, are never questioned.
  doubleClick(*page, 3, RegisterField::num);
  editor = editorOf(*page, 3, "num");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("100a"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return column(3, "number") == QStringLiteral("100a"); }));

  // Ticked and No: the editor stays with the number and no words, and the
  // warning is off from then on.
  doubleClick(*page, 3, RegisterField::num);
  editor = editorOf(*page, 3, "num");
  ASSERT_NE(editor, nullptr);
  retype(*editor, QStringLiteral("100"));
  QTest::keyClick(editor, Qt::Key_Return);
  dialog = question();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QCheckBox*>(QStringLiteral("duplicate-check-number-dont-show"))->setChecked(true);
  dialog->findChild<QPushButton*>(QStringLiteral("duplicate-check-number-no"))->click();
  ASSERT_TRUE(spinUntil([&] {
    return text(QStringLiteral("SELECT value FROM settings WHERE key = 'register.duplicateCheckWarning'")) ==
           QStringLiteral("false");
  }));
  ASSERT_TRUE(spinUntil([&] { return !static_cast<InlineTextEditor*>(editor)->busy(); }));
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  ASSERT_TRUE(spinUntil([&] { return editor->hasFocus(); }));
  EXPECT_TRUE(page->inlineFlow()->editing());
  EXPECT_EQ(editor->text(), QStringLiteral("100"));
  EXPECT_EQ(column(3, "number"), QStringLiteral("100a"));
  EXPECT_TRUE(snackBars->pendingFailureMessages().empty());
  EXPECT_FALSE(isShowingFailureSnackBar(*snackBars));

  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return column(3, "number") == QStringLiteral("100"); }));
  for (const QDialog* asked : page->findChildren<QDialog*>(QStringLiteral("duplicate-check-number"))) {
    EXPECT_FALSE(asked->isVisible());
  }
}

TEST_F(RegisterInlineFlowTest, LeavingSoonAfterOpeningKeepsTheFocusThenLeavingCommits) {
  const std::unique_ptr<RegisterPage> page = open();
  auto* elsewhere = page->findChild<QComboBox*>(QStringLiteral("register-account-picker"));
  ASSERT_NE(elsewhere, nullptr);
  doubleClick(*page, 1, RegisterField::comment);
  QLineEdit* editor = editorOf(*page, 1, "comment");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("lunch"));
  clock->advance(800ms);
  elsewhere->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(spinUntil([&] { return editor->hasFocus(); }));
  EXPECT_EQ(column(1, "comment"), QString());

  clock->advance(200ms);
  elsewhere->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(spinUntil([&] { return column(1, "comment") == QStringLiteral("lunch"); }));
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(current(*page), at(1, RegisterField::comment));
}

TEST_F(RegisterInlineFlowTest, TheDatePickerSavesAtOnceAndCancellingChangesNothing) {
  const std::unique_ptr<RegisterPage> page = open();
  const auto picker = [&page]() -> LoftdeskDatePicker* {
    LoftdeskDatePicker* shown = nullptr;
    spinUntil([&] {
      for (LoftdeskDatePicker* open : page->findChildren<LoftdeskDatePicker*>()) {
        if (open->isVisible()) shown = open;
      }
      return shown != nullptr;
    });
    return shown;
  };
  doubleClick(*page, 2, RegisterField::date);
  LoftdeskDatePicker* shown = picker();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->calendar().selectedDate(), QDate(2024, 1, 10));
  EXPECT_FALSE(page->inlineFlow()->editing());
  shown->findChild<QPushButton*>(QStringLiteral("date-picker-cancel"))->click();
  ASSERT_TRUE(spinUntil([&] { return page->findChildren<LoftdeskDatePicker*>().isEmpty(); }));
  EXPECT_EQ(column(2, "updated_at"), QStringLiteral("1"));

  doubleClick(*page, 2, RegisterField::date);
  shown = picker();
  ASSERT_NE(shown, nullptr);
  shown->calendar().setSelectedDate(QDate(2024, 1, 3));
  shown->findChild<QPushButton*>(QStringLiteral("date-picker-ok"))->click();
  ASSERT_TRUE(spinUntil([&] { return column(2, "date") == QString::number(storedDay("2024-01-03")); }));
  // The line moved to the top; the current cell stayed with it.
  ASSERT_TRUE(spinUntil([&] { return gridOf(*page)->model().rowAt(0).id == 2; }));
}

TEST_F(RegisterInlineFlowTest, TheStatePickerOffersThreeStatesAndTheSameStateOnlyCancels) {
  const std::unique_ptr<RegisterPage> page = open();
  const auto menu = [&page]() -> QMenu* {
    QMenu* shown = nullptr;
    spinUntil([&] {
      for (QMenu* open : page->findChildren<QMenu*>(QStringLiteral("inline-state-menu"))) {
        if (open->isVisible()) shown = open;
      }
      return shown != nullptr;
    });
    return shown;
  };
  doubleClick(*page, 2, RegisterField::s);
  QMenu* shown = menu();
  ASSERT_NE(shown, nullptr);
  QStringList entries;
  for (const QAction* action : shown->actions()) entries << action->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("Uncleared"), QStringLiteral("Cleared"),
                                  QStringLiteral("Reconciled")}));
  shown->findChild<QAction*>(QStringLiteral("inline-state-uncleared"))->trigger();
  shown->hide();
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(column(2, "updated_at"), QStringLiteral("1"));

  doubleClick(*page, 2, RegisterField::s);
  shown = menu();
  ASSERT_NE(shown, nullptr);
  shown->findChild<QAction*>(QStringLiteral("inline-state-cleared"))->trigger();
  shown->hide();
  ASSERT_TRUE(spinUntil([&] { return column(2, "state") == QString::number(code(TransactionState::cleared)); }));
  ASSERT_TRUE(noEditor(*page));

  // Dismissed: nothing.
  doubleClick(*page, 3, RegisterField::s);
  shown = menu();
  ASSERT_NE(shown, nullptr);
  shown->hide();
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(column(3, "updated_at"), QStringLiteral("1"));
}

TEST_F(RegisterInlineFlowTest, TypedTextOutlivesARedrawOfItsLineAndTheGridLeavesTheEditorsKeysAlone) {
  const std::unique_ptr<RegisterPage> page = open();
  doubleClick(*page, 1, RegisterField::comment);
  QLineEdit* editor = editorOf(*page, 1, "comment");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("abc"));
  // Changed elsewhere: the line is drawn anew around the editor.
  write(QStringLiteral("UPDATE transactions SET number = '9', updated_at = 2 WHERE id = 1"));
  ASSERT_TRUE(spinUntil([&] {
    const RegisterGrid& grid = *gridOf(*page);
    return grid.model().rowAt(*grid.model().rowOfId(1)).number == QStringLiteral("9");
  }));
  QCoreApplication::processEvents();
  ASSERT_TRUE(page->inlineFlow()->editing());
  EXPECT_EQ(editor->text(), QStringLiteral("abc"));

  // Arrows and the row-action letters are the editor's while it is open.
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClicks(editor, QStringLiteral("c"));
  EXPECT_EQ(current(*page), at(1, RegisterField::comment));
  EXPECT_EQ(editor->text(), QStringLiteral("abcc"));
  EXPECT_EQ(column(1, "state"), QString::number(code(TransactionState::uncleared)));
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(column(1, "comment"), QString());
  EXPECT_TRUE(gridOf(*page)->view().hasFocus());
}

// Put aside with an editor open, the page keeps its lines and the editor
// its typed text until it is back.
TEST_F(RegisterInlineFlowTest, AnOpenEditorKeepsItsLinesAndTextWhileThePageIsAway) {
  const std::unique_ptr<RegisterPage> page = open();
  doubleClick(*page, 1, RegisterField::comment);
  QLineEdit* editor = editorOf(*page, 1, "comment");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("abc"));
  const int lines = gridOf(*page)->model().rowCount();
  page->hide();
  ASSERT_TRUE(page->inlineFlow()->editing());
  EXPECT_EQ(gridOf(*page)->model().rowCount(), lines);
  EXPECT_TRUE(container.holds(registerViewProvider, qint64{2}));
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  ASSERT_TRUE(page->inlineFlow()->editing());
  EXPECT_EQ(editor->text(), QStringLiteral("abc"));
}

TEST_F(RegisterInlineFlowTest, ALineDeletedMeanwhileEndsTheEditWithSelectARowFirst) {
  const std::unique_ptr<RegisterPage> page = open();
  doubleClick(*page, 2, RegisterField::comment);
  QLineEdit* editor = editorOf(*page, 2, "comment");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("late"));
  exec("UPDATE transactions SET deleted_at = 5 WHERE id = 2");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return isShowingFailureSnackBar(*snackBars, QStringLiteral("Select a row first.")); }));
  ASSERT_TRUE(noEditor(*page));
  EXPECT_EQ(column(2, "comment"), QString());
}

}  // namespace
}  // namespace pv
