// The register's row menu, its row-action keys and its batch actions on a
// real document, driven through object names; the dialogs the actions open
// are stand-ins that record what they were asked.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/shell_values.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"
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
#include "database/tables/accounts_table.h"
#include "database/tables/tags_table.h"
#include "ledger/register/register_clipboard.h"
#include "ledger/register/register_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_page.h"
#include "ui/register/tests/register_test_openers.h"

namespace pv {
namespace {

using testsupport::spinUntil;
using testsupport::storedDay;

// Saved as the application draws it: in its light theme.
void screenshot(QWidget& widget, const char* name) {
  const testsupport::ScopedAppTheme themed(
      AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false));
  testsupport::saveScreenshot(widget, QString::fromLatin1(name));
}

// Main holds Checking (2, on 100), Savings (3), a closed Old (4); Other holds
// Elsewhere (5). Checking: 1 Grocer -50 tagged alpha, 2 a withdrawal of 20
// without payee or comment, 3 a reconciled deposit of 5, 4 a transfer of 10
// to Savings, 5 a split withdrawal of 30 (Food 20, Fun 10) tagged beta.
class RegisterRowMenuTest : public ::testing::Test {
 protected:
  RegisterRowMenuTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1), "
         "(2, 'Other', 'p2', 1)");
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 0, '100', 0, 1), "
                        "(3, 'Savings', 'a3', 1, %1, 1, '0', 0, 1), (4, 'Old', 'a4', 1, %1, 2, '0', 1, 1), "
                        "(5, 'Elsewhere', 'a5', 2, %1, 0, '0', 0, 1)")
             .arg(code(AccountType::checking)));
    exec("INSERT INTO payees (id, name, uid, portfolio_id, updated_at) VALUES (7, 'Grocer', 'y7', 1, 1)");
    exec("INSERT INTO categories (id, name, uid, portfolio_id, budget_limit, updated_at) VALUES "
         "(8, 'Food', 'c8', 1, '0', 1), (9, 'Fun', 'c9', 1, '0', 1)");
    exec("INSERT INTO tags (id, name, color, uid, updated_at) VALUES (20, 'beta', 0, 't20', 1), "
         "(21, 'alpha', 0, 't21', 1)");
    transaction(1, "2024-01-05", TransactionType::withdrawal, "50", TransactionState::uncleared, "7");
    transaction(2, "2024-01-10", TransactionType::withdrawal, "20", TransactionState::uncleared, "NULL");
    transaction(3, "2024-01-11", TransactionType::deposit, "5", TransactionState::reconciled, "NULL");
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, transfer_account_id, "
                        "transfer_amount, transfer_state, updated_at) VALUES (4, 2, %1, %2, 0, '10', 3, '10', 0, 1)")
             .arg(storedDay("2024-01-12"))
             .arg(code(TransactionType::transfer)));
    transaction(5, "2024-01-13", TransactionType::withdrawal, "30", TransactionState::uncleared, "NULL");
    exec("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, comment, uid, updated_at) VALUES "
         "(40, 5, 8, '-20', 'lunch', 's40', 1), (41, 5, 9, '-10', '', 's41', 1)");
    exec("INSERT INTO transaction_tags (id, transaction_id, tag_id, uid, updated_at) VALUES "
         "(60, 1, 21, 'g60', 1), (61, 5, 20, 'g61', 1)");
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  void transaction(qint64 id, const char* on, TransactionType type, const char* amount, TransactionState state,
                   const char* payee) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, payee_id, updated_at) "
                        "VALUES (%1, 2, %2, %3, %4, '%5', %6, 1)")
             .arg(id)
             .arg(storedDay(on))
             .arg(code(type))
             .arg(code(state))
             .arg(QString::fromLatin1(amount), QString::fromLatin1(payee)));
  }
  QString text(const QString& sql) { return testsupport::queryText(*db, sql); }
  QString column(qint64 id, const char* name) {
    return text(QStringLiteral("SELECT %1 FROM transactions WHERE id = %2").arg(QString::fromLatin1(name)).arg(id));
  }
  QString tagsOf(qint64 id) {
    return text(QStringLiteral("SELECT group_concat(tag_id) FROM (SELECT tag_id FROM transaction_tags "
                               "WHERE transaction_id = %1 ORDER BY tag_id)")
                    .arg(id));
  }
  QString live(qint64 account) {
    return text(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM transactions WHERE account_id = %1 "
                               "AND deleted_at IS NULL ORDER BY id)")
                    .arg(account));
  }

  std::unique_ptr<RegisterPage> open(qint64 account = 2, int rows = 5) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("menu.pvdb")});
    container.controller(selectedAccountIdProvider).set(account);
    auto page = std::make_unique<RegisterPage>(container);
    snackBars = new SnackBarHost(page.get(), clock);
    page->resize(1200, 600);
    page->show();
    page->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
    EXPECT_TRUE(shows(*page, rows));
    // The menus read the tags and the accounts: wait for both.
    EXPECT_TRUE(spinUntil([&] {
      return container.read(tagsStreamProvider).hasData() && container.read(accountsStreamProvider).hasData();
    }));
    return page;
  }
  static RegisterGrid* gridOf(QWidget& page) { return page.findChild<RegisterGrid*>(QStringLiteral("register-grid")); }
  static bool shows(QWidget& page, int rows) {
    return spinUntil([&page, rows] {
      const RegisterGrid* grid = gridOf(page);
      return grid != nullptr && grid->model().rowCount() == rows && grid->model().moneyStyle().has_value();
    });
  }
  static int rowOf(QWidget& page, qint64 id) { return gridOf(page)->model().rowOfId(id).value_or(-1); }
  // Right-clicks the row and gives the menu that opens.
  static QMenu* rightClick(QWidget& page, qint64 id) {
    QTableView& view = gridOf(page)->view();
    const QPoint at =
        view.visualRect(gridOf(page)->model().index(rowOf(page, id), columnIndex(RegisterField::payee))).center();
    emit view.customContextMenuRequested(at);
    return shownMenu(page);
  }
  static QMenu* shownMenu(QWidget& page) {
    QMenu* menu = nullptr;
    spinUntil([&] {
      for (QMenu* open : page.findChildren<QMenu*>(QStringLiteral("register-row-menu"))) {
        if (open->isVisible()) menu = open;
      }
      return menu != nullptr;
    });
    return menu;
  }
  static QStringList entries(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
      if (!action->isSeparator()) texts << action->text();
    }
    return texts;
  }
  // Triggers the entry (in the menu or one of its submenus) and closes the menu.
  static void choose(QMenu& menu, const QString& name) {
    auto* action = menu.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name.toStdString();
    ASSERT_TRUE(action->isEnabled()) << name.toStdString();
    action->trigger();
    menu.close();
  }
  void select(QWidget& page, std::vector<qint64> ids) {
    ASSERT_TRUE(gridOf(page)->selectRowsAlone(ids));
    gridOf(page)->view().setFocus();
  }
  template <class W = QDialog>
  W* dialogNamed(QWidget& page, const char* name) {
    W* found = nullptr;
    spinUntil([&] {
      for (W* dialog : page.findChildren<W*>(QString::fromLatin1(name))) {
        if (dialog->isVisible()) found = dialog;
      }
      return found != nullptr;
    });
    return found;
  }
  std::optional<QString> undoLabel() {
    const std::shared_ptr<const UndoEntry> entry = container.read(undoProvider);
    if (entry == nullptr) return std::nullopt;
    return entry->singleUndoLabel;
  }
  bool pending(const QString& words) const { return snackBars->pendingFailureMessages().contains(words); }
  static void key(QWidget& page, Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&gridOf(page)->view(), k, modifiers);
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 2, 15), QTime(12, 0)));
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("menu.pvdb");
  testsupport::RegisterOpeners openers;
  StateContainer container{testsupport::withOverrides(
      openers.overrides(),
      Override::of(registerClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("registerClockProvider"),
                                                            [this](Ref&) -> std::shared_ptr<Clock> { return clock; })))};
  SnackBarHost* snackBars = nullptr;
};

TEST_F(RegisterRowMenuTest, TheEntriesFollowTheRowsTheMenuWasOpenedOn) {
  const std::unique_ptr<RegisterPage> page = open();
  QMenu* menu = rightClick(*page, 1);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(entries(*menu), (QStringList{"Edit", "Duplicate", "Add to schedule…", "Copy", "Paste", "Delete", "State",
                                         "Tags", "Change category…", "Change payee…", "Move to account",
                                         "New transaction…"}));
  EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("register-row-paste"))->isEnabled()) << "nothing copied yet";
  // Open accounts of the same portfolio only.
  QStringList moves;
  for (QAction* action : menu->findChild<QMenu*>(QStringLiteral("register-row-move"))->actions()) {
    moves << action->text();
  }
  EXPECT_EQ(moves, QStringList{"Savings"});
  // Tags by name: alpha is the first and row 1 has it.
  auto* alpha = menu->findChild<QAction*>(QStringLiteral("register-row-tag-0"));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->text(), QStringLiteral("alpha"));
  EXPECT_TRUE(alpha->isChecked());
  EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("register-row-tag-1"))->isChecked());
  screenshot(*menu, "register_row_menu");
  menu->close();

  // A transfer goes to its account and has no payee to change; a split
  // transaction no category.
  menu = rightClick(*page, 4);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(entries(*menu).contains(QStringLiteral("Go to account")));
  EXPECT_FALSE(entries(*menu).contains(QStringLiteral("Change payee…")));
  EXPECT_TRUE(entries(*menu).contains(QStringLiteral("Change category…")));
  menu->close();
  menu = rightClick(*page, 5);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(entries(*menu).contains(QStringLiteral("Change category…")));
  EXPECT_TRUE(entries(*menu).contains(QStringLiteral("Change payee…")));
  menu->close();

  // Inside a selection of three the three stay the targets: no one-row
  // entries, both changes, and alpha is mixed.
  select(*page, {1, 2, 3});
  menu = rightClick(*page, 2);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(entries(*menu), (QStringList{"Copy", "Paste", "Delete", "State", "Tags", "Change category…",
                                         "Change payee…", "Move to account", "New transaction…"}));
  alpha = menu->findChild<QAction*>(QStringLiteral("register-row-tag-0"));
  EXPECT_FALSE(alpha->isChecked());
  EXPECT_EQ(alpha->data().toString(), QStringLiteral("mixed"));
  EXPECT_FALSE(alpha->icon().isNull());
  // Choosing a mixed tag gives it to all three; the one that had it is left as it is.
  choose(*menu, QStringLiteral("register-row-tag-0"));
  ASSERT_TRUE(spinUntil([&] { return undoLabel() == QStringLiteral("2 transactions changed"); }));
  EXPECT_EQ(tagsOf(3), QStringLiteral("21"));
  EXPECT_EQ(gridOf(*page)->selectionFigures().count, 3);
  // Outside it, the row alone.
  menu = rightClick(*page, 5);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(entries(*menu).contains(QStringLiteral("Edit")));
  menu->close();
  EXPECT_EQ(page->targetIds(), std::vector<qint64>{5});
  // Shift+F10 opens it for the current row.
  gridOf(*page)->view().setFocus();
  key(*page, Qt::Key_F10, Qt::ShiftModifier);
  menu = shownMenu(*page);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(entries(*menu).contains(QStringLiteral("Change category…")));
  menu->close();
}

TEST_F(RegisterRowMenuTest, TheDialogActionsOpenTheirDialogsOnTheRightRows) {
  const std::unique_ptr<RegisterPage> page = open();
  QMenu* menu = rightClick(*page, 1);
  ASSERT_NE(menu, nullptr);
  choose(*menu, QStringLiteral("register-row-edit"));
  ASSERT_TRUE(spinUntil([&] { return openers.dialog->requests.size() == 1; }));
  EXPECT_EQ(openers.dialog->requests.back(), (testsupport::RegisterDialogRequest{.accountId = 2, .transactionId = 1}));

  menu = rightClick(*page, 1);
  ASSERT_NE(menu, nullptr);
  choose(*menu, QStringLiteral("register-row-duplicate"));
  ASSERT_TRUE(spinUntil([&] { return openers.dialog->requests.size() == 2; }));
  EXPECT_EQ(openers.dialog->requests.back(), (testsupport::RegisterDialogRequest{.accountId = 2, .prefilled = true}));
  EXPECT_EQ(openers.dialog->prefills.back().payeeName, QStringLiteral("Grocer"));
  EXPECT_EQ(openers.dialog->prefills.back().date, std::nullopt);

  // The split transaction's lines in their order and its tags go to the schedule form.
  menu = rightClick(*page, 5);
  ASSERT_NE(menu, nullptr);
  choose(*menu, QStringLiteral("register-row-add-to-schedule"));
  ASSERT_TRUE(spinUntil([&] { return openers.scheduleForm->requests.size() == 1; }));
  const testsupport::ScheduleFormRequest& asked = openers.scheduleForm->requests.front();
  EXPECT_EQ(asked.transaction.transaction.id, 5);
  ASSERT_EQ(asked.drafts.size(), 2u);
  EXPECT_EQ(asked.drafts[0], (SplitDraft{.categoryId = 8, .amount = Decimal::fromUnscaled(-20, 0),
                                         .comment = QStringLiteral("lunch")}));
  EXPECT_EQ(asked.drafts[1].categoryId, 9);
  EXPECT_EQ(asked.tagIds, std::set<qint64>{20});
  EXPECT_EQ(asked.now, clock->now());

  // Enter and Insert: edit and new.
  key(*page, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return openers.dialog->requests.size() == 3; }));
  EXPECT_EQ(openers.dialog->requests.back().transactionId, 5);
  key(*page, Qt::Key_Insert);
  ASSERT_EQ(openers.dialog->requests.size(), 4u);
  EXPECT_EQ(openers.dialog->requests.back(), (testsupport::RegisterDialogRequest{.accountId = 2}));

  // Split with friends takes the current row: no payee, no comment, no
  // currency on the account. The toolbar's "Go to account" follows the row.
  auto* goTo = page->findChild<QPushButton*>(QStringLiteral("register-go-to-account"));
  ASSERT_NE(goTo, nullptr);
  ASSERT_TRUE(gridOf(*page)->selectRowAlone(4));
  EXPECT_TRUE(spinUntil([&] { return goTo->isEnabled(); }));
  ASSERT_TRUE(gridOf(*page)->selectRowAlone(2));
  EXPECT_TRUE(spinUntil([&] { return !goTo->isEnabled(); }));
  page->splitWithFriends();
  ASSERT_TRUE(spinUntil([&] { return openers.splitSheet->starts.size() == 1; }));
  EXPECT_EQ(openers.splitSheet->starts[0].initialTotal, Decimal::fromUnscaled(20, 0));
  EXPECT_EQ(openers.splitSheet->starts[0].initialCurrency, QStringLiteral("USD"));
  EXPECT_EQ(openers.splitSheet->starts[0].initialDescription, std::nullopt);
  openers.splitSheet->saves = true;
  ASSERT_TRUE(gridOf(*page)->selectRowAlone(1));
  page->splitWithFriends();
  ASSERT_TRUE(spinUntil([&] { return snackBars->current() != nullptr; }));
  EXPECT_EQ(openers.splitSheet->starts[1].initialDescription, QStringLiteral("Grocer"));
  EXPECT_EQ(snackBars->current()->content().message, QStringLiteral("Split saved — balances live on the Splits page"));

  // Go to account: refused on a row that is not a transfer, else the other register.
  page->goToAccount(1);
  EXPECT_TRUE(pending(QStringLiteral("Select a transfer row first.")));
  menu = rightClick(*page, 4);
  ASSERT_NE(menu, nullptr);
  choose(*menu, QStringLiteral("register-row-go-to-account"));
  EXPECT_EQ(container.read(selectedAccountIdProvider), 3);
}

TEST_F(RegisterRowMenuTest, WithoutStandInsEditOpensTheTransactionDialogOnTheRow) {
  container.updateOverrides({Override::of(
      registerClockProvider,
      ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("registerClockProvider"),
                                               [this](Ref&) -> std::shared_ptr<Clock> { return clock; }))});
  const std::unique_ptr<RegisterPage> page = open();
  select(*page, {1});
  key(*page, Qt::Key_Return);
  QDialog* dialog = dialogNamed(*page, "transaction-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(spinUntil([&] { return dialog->windowTitle() == QStringLiteral("Edit transaction"); }));
  dialog->reject();
}

// Split bill opens the split sheet on the document's own store, prefilled
// from the row, and what it saves lands in the document.
TEST_F(RegisterRowMenuTest, WithoutStandInsSplitBillSavesTheSheetsExpenseInTheDocument) {
  container.updateOverrides({Override::of(
      registerClockProvider,
      ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("registerClockProvider"),
                                               [this](Ref&) -> std::shared_ptr<Clock> { return clock; }))});
  const std::unique_ptr<RegisterPage> page = open();
  select(*page, {1});
  page->splitWithFriends();
  QDialog* sheet = dialogNamed(*page, "split-sheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Split a bill"));
  EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("split-total"))->text(), QStringLiteral("50"));
  EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("split-description"))->text(), QStringLiteral("Grocer"));
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("save-split")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return snackBars->current() != nullptr; }));
  EXPECT_EQ(snackBars->current()->content().message, QStringLiteral("Split saved — balances live on the Splits page"));
  EXPECT_EQ(db->run<qint64>([](Connection& c) {
                Statement count = c.prepare(QStringLiteral(
                    "SELECT COUNT(*) FROM split_records WHERE kind = 'expense' AND payload_json LIKE '%\"total\":\"50\"%'"));
                count.step();
                return count.row().integer(0);
              }).result(),
            1);
}

TEST_F(RegisterRowMenuTest, DuplicatingAnIncomingTransferOpensOnTheSendingAccount) {
  const std::unique_ptr<RegisterPage> page = open(3, 1);
  ASSERT_TRUE(gridOf(*page)->selectRowAlone(4));
  key(*page, Qt::Key_D, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return openers.dialog->requests.size() == 1; }));
  EXPECT_EQ(openers.dialog->requests[0], (testsupport::RegisterDialogRequest{.accountId = 2, .prefilled = true}));
}

TEST_F(RegisterRowMenuTest, LettersAndDigitsActWithoutModifiersAndNotWhileTyping) {
  const std::unique_ptr<RegisterPage> page = open();
  select(*page, {2});
  key(*page, Qt::Key_C, Qt::ShiftModifier);
  key(*page, Qt::Key_7);  // two tags only
  QCoreApplication::processEvents();
  EXPECT_EQ(column(2, "state"), QString::number(code(TransactionState::uncleared)));
  EXPECT_EQ(tagsOf(2), QString());

  key(*page, Qt::Key_C);
  ASSERT_TRUE(spinUntil([&] { return column(2, "state") == QString::number(code(TransactionState::cleared)); }));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  // A held key acts on its repeats too.
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_U, Qt::NoModifier, QStringLiteral("u"), true);
  QApplication::sendEvent(&gridOf(*page)->view(), &repeated);
  ASSERT_TRUE(spinUntil([&] { return column(2, "state") == QString::number(code(TransactionState::uncleared)); }));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  key(*page, Qt::Key_1);
  ASSERT_TRUE(spinUntil([&] { return tagsOf(2) == QStringLiteral("21"); })) << "1 is alpha, the first by name";
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  key(*page, Qt::Key_2);
  ASSERT_TRUE(spinUntil([&] { return tagsOf(2) == QStringLiteral("20,21"); }));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  key(*page, Qt::Key_0);
  ASSERT_TRUE(spinUntil([&] { return tagsOf(2).isEmpty(); }));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  EXPECT_EQ(container.read(undoProvider), nullptr) << "one row's tags and state leave no undo";

  // Delete, the forward key, moves one row to the trash with an undo; the
  // second press while it runs is dropped.
  select(*page, {1});
  key(*page, Qt::Key_Delete);
  key(*page, Qt::Key_Delete);
  ASSERT_TRUE(spinUntil([&] { return undoLabel() == QStringLiteral("Transaction moved to trash"); }));
  EXPECT_EQ(live(2), QStringLiteral("2,3,4,5"));

  // In the search field C and 1 are text.
  const QString stamped = QStringLiteral("SELECT group_concat(id || ':' || state) FROM transactions");
  const QString before = text(stamped);
  auto* search = page->findChild<QLineEdit*>(QStringLiteral("register-search-field"));
  ASSERT_NE(search, nullptr);
  search->setFocus();
  QTest::keyClicks(search, QStringLiteral("c1"));
  QCoreApplication::processEvents();
  EXPECT_EQ(search->text(), QStringLiteral("c1"));
  EXPECT_EQ(text(stamped), before);
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM transaction_tags")), QStringLiteral("2"));
}

TEST_F(RegisterRowMenuTest, MarkedRowsAreAskedAboutBeforeSeveralChange) {
  const std::unique_ptr<RegisterPage> page = open();
  // Three rows, one reconciled: the delete question in its one-row form.
  select(*page, {1, 2, 3});
  key(*page, Qt::Key_Delete);
  QDialog* question = dialogNamed(*page, "register-confirm");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("register-confirm-text"))->text(),
            QStringLiteral("1 of the 3 selected transactions is marked as Reconciled or Cleared, and deleting is not "
                           "recommended. Delete anyway?"));
  screenshot(*question, "register_confirm_delete");
  QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("register-confirm-cancel")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  EXPECT_EQ(live(2), QStringLiteral("1,2,3,4,5"));

  // Setting reconciled asks nothing; leaving reconciled asks, and Continue changes.
  select(*page, {1, 3});
  key(*page, Qt::Key_R);
  ASSERT_TRUE(spinUntil([&] { return undoLabel() == QStringLiteral("1 transaction changed"); }));
  EXPECT_EQ(column(1, "state"), QString::number(code(TransactionState::reconciled)));
  // A key pressed while a batch runs is dropped.
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  select(*page, {1, 3});
  key(*page, Qt::Key_U);
  question = dialogNamed(*page, "register-confirm");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->findChild<QLabel*>(QStringLiteral("register-confirm-text"))
                  ->text()
                  .startsWith(QStringLiteral("2 of the 2 selected transactions are marked as Reconciled")));
  QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("register-confirm-continue")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return undoLabel() == QStringLiteral("2 transactions changed"); }));
  EXPECT_EQ(column(3, "state"), QString::number(code(TransactionState::uncleared)));

  // A transfer's other side changes only with "Both sides".
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  select(*page, {4});
  key(*page, Qt::Key_C);
  ASSERT_TRUE(spinUntil([&] { return column(4, "state") == QString::number(code(TransactionState::cleared)); }));
  EXPECT_EQ(column(4, "transfer_state"), QString::number(code(TransactionState::uncleared)));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  page->findChild<QCheckBox*>(QStringLiteral("register-both-sides"))->click();
  EXPECT_TRUE(page->bothSides());
  select(*page, {4});
  key(*page, Qt::Key_R);
  ASSERT_TRUE(spinUntil(
      [&] { return column(4, "transfer_state") == QString::number(code(TransactionState::reconciled)); }));
  EXPECT_EQ(column(4, "state"), QString::number(code(TransactionState::reconciled)));
}

TEST_F(RegisterRowMenuTest, ChangingTheNameOfOneRowEditsItsCellAndOfSeveralRunsABatch) {
  const std::unique_ptr<RegisterPage> page = open();
  const auto rename = [&](const QString& typed) {
    // A change asked for while the last one still runs is dropped.
    ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
    QMenu* menu = rightClick(*page, page->targetIds().size() > 1 ? page->targetIds().back() : 1);
    ASSERT_NE(menu, nullptr);
    choose(*menu, QStringLiteral("register-row-change-payee"));
    QDialog* dialog = dialogNamed(*page, "register-change-name");
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(typed);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("register-change-name-change")),
                      Qt::LeftButton);
  };
  select(*page, {1});
  rename(QStringLiteral("Grocer"));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  EXPECT_EQ(column(1, "updated_at"), QStringLiteral("1")) << "its own name again writes nothing";

  rename(QStringLiteral("  Baker "));
  ASSERT_TRUE(spinUntil([&] {
    return text(QStringLiteral("SELECT p.name FROM transactions t JOIN payees p ON p.id = t.payee_id "
                               "WHERE t.id = 1")) == QStringLiteral("Baker");
  }));
  EXPECT_EQ(container.read(undoProvider), nullptr);

  // Too long: the dialog stays with the field's words.
  select(*page, {1, 2});
  rename(QString(201, u'x'));
  QDialog* dialog = dialogNamed(*page, "register-change-name");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Change the payee of 2 transactions"));
  bool told = false;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    told = told || label->text() == QStringLiteral("Payee must be at most 200 characters.");
  }
  EXPECT_TRUE(told);
  screenshot(*dialog, "register_change_name");
  dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Market"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("register-change-name-change")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return undoLabel() == QStringLiteral("2 transactions changed"); }));
  EXPECT_EQ(column(1, "payee_id"), column(2, "payee_id"));

  // Cancel answers nothing and frees the guard.
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  select(*page, {1, 2});
  QMenu* menu = rightClick(*page, 2);
  ASSERT_NE(menu, nullptr);
  choose(*menu, QStringLiteral("register-row-change-category"));
  dialog = dialogNamed(*page, "register-change-name");
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("register-change-name-cancel")), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
}

TEST_F(RegisterRowMenuTest, MovingRowsToAnotherAccountLeavesAnUndoThatPutsThemBack) {
  const std::unique_ptr<RegisterPage> page = open();
  select(*page, {1, 2});
  QMenu* menu = rightClick(*page, 2);
  ASSERT_NE(menu, nullptr);
  choose(*menu, QStringLiteral("register-row-move-3"));
  ASSERT_TRUE(spinUntil([&] { return undoLabel() == QStringLiteral("2 transactions moved"); }));
  EXPECT_EQ(live(3), QStringLiteral("1,2"));
  ASSERT_TRUE(shows(*page, 3));
  QFuture<void> undo = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undo.isFinished(); }));
  EXPECT_EQ(live(2), QStringLiteral("1,2,3,4,5"));
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

using RegisterClipboardTest = RegisterRowMenuTest;

TEST_F(RegisterClipboardTest, CopyWritesTheRowsInRegisterOrderAndPasteCopiesThemIntoAnotherRegister) {
  std::unique_ptr<RegisterPage> page = open();
  // Selected bottom-up, copied top-down.
  select(*page, {3, 1});
  QMenu* menu = rightClick(*page, 1);
  ASSERT_NE(menu, nullptr);
  choose(*menu, QStringLiteral("register-row-copy"));
  ASSERT_TRUE(spinUntil([&] { return container.read(registerClipboardProvider).has_value(); }));
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, QStringLiteral("\t01/05/2024\tGrocer\t\t\t50.00\t\t50.00\t\n\t01/11/2024\t\t\tR\t\t5.00\t35.00\t"));
  EXPECT_EQ(container.read(registerClipboardProvider)->ids, (std::vector<qint64>{1, 3}));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));

  // Pasted in Savings: the reconciled copy comes in cleared, the copies are
  // selected, and the undo moves them to the trash.
  container.controller(selectedAccountIdProvider).set(3);
  ASSERT_TRUE(shows(*page, 1));
  select(*page, {4});
  menu = rightClick(*page, 4);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("register-row-paste"))->isEnabled());
  choose(*menu, QStringLiteral("register-row-paste"));
  ASSERT_TRUE(spinUntil([&] { return undoLabel() == QStringLiteral("2 transactions pasted"); }));
  const QStringList pasted = live(3).split(u',');
  ASSERT_EQ(pasted.size(), 2);
  EXPECT_EQ(column(pasted[0].toLongLong(), "payee_id"), QStringLiteral("7"));
  EXPECT_EQ(column(pasted[1].toLongLong(), "state"), QString::number(code(TransactionState::cleared)));
  ASSERT_TRUE(shows(*page, 3));
  EXPECT_TRUE(spinUntil([&] {
    std::vector<qint64> targets = page->targetIds();
    std::sort(targets.begin(), targets.end());
    return targets == std::vector<qint64>{pasted[0].toLongLong(), pasted[1].toLongLong()};
  }));
  QFuture<void> undo = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undo.isFinished(); }));
  EXPECT_EQ(live(3), QString());

  // Once the clipboard holds something else, paste does nothing and says nothing.
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
  select(*page, {4});
  key(*page, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  EXPECT_EQ(live(3), QString());
  EXPECT_TRUE(snackBars->pendingFailureMessages().empty());

  // The clip belongs to its document.
  QGuiApplication::clipboard()->setText(copied);
  page.reset();
  std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  container.controller(documentManagerProvider).setSession({other, QStringLiteral("other.pvdb")});
  EXPECT_FALSE(container.read(registerClipboardProvider).has_value());
}

TEST_F(RegisterClipboardTest, AFailedPasteLeavesNoNewRowsAndSaysTheFaultWords) {
  const std::unique_ptr<RegisterPage> page = open();
  select(*page, {1, 2});
  key(*page, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return container.read(registerClipboardProvider).has_value() && !page->batchBusy(); }));
  // The second copy's write fails: the first is rolled back with it.
  exec("CREATE TRIGGER refuse_second AFTER INSERT ON transactions WHEN (SELECT count(*) FROM transactions) > 6 "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  key(*page, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  EXPECT_TRUE(spinUntil([&] { return !snackBars->pendingFailureMessages().empty(); }));
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM transactions")), QStringLiteral("5"));
  EXPECT_EQ(container.read(undoProvider), nullptr);
}

TEST_F(RegisterClipboardTest, AnOtherAccountsSplitLineAloneIsRefusedWithItsNotice) {
  // Savings shows the split line that Checking's 5 sends to it.
  exec("UPDATE transaction_splits SET category_id = NULL, transfer_account_id = 3 WHERE id = 41");
  const std::unique_ptr<RegisterPage> page = open(3, 2);
  select(*page, {-41});
  key(*page, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return container.read(registerClipboardProvider).has_value(); }));
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  key(*page, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(spinUntil([&] {
    return pending(QStringLiteral("This is a split-transfer from \"Checking\" — edit it there (Go to account)."));
  }));
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM transactions")), QStringLiteral("5"));
}

}  // namespace
}  // namespace pv
