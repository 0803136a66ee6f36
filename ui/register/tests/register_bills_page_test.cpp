// The register's bill lines on a real document: where they stand, how
// they look, and entering, skipping and refusing them through the grid.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QDialog>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/state/undo_stack.h"
#include "app/tests/test_documents.h"
#include "app/text/app_localizations.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/transactions/batch_transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/values/register/register_rows.h"
#include "ledger/register/register_bills_state.h"
#include "ledger/register/register_inline_edit.h"
#include "ledger/register/register_outcome_words.h"
#include "ledger/register/register_sort_state.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/grid/register_cell_delegate.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_page.h"
#include "ui/register/tests/register_test_openers.h"

namespace pv {
namespace {

using testsupport::spinUntil;

const QString kRefusal =
    QStringLiteral("This line is a scheduled transaction that has not happened yet. Change it on the Schedule page.");

class RegisterBillsPageTest : public ::testing::Test {
 protected:
  RegisterBillsPageTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 0, '100', 1), "
                        "(3, 'Savings', 'a3', 1, %1, 1, '0', 1)")
             .arg(code(AccountType::checking)));
    exec(QStringLiteral("INSERT INTO payees (id, name, uid, updated_at) VALUES (7, 'Landlord', 'y7', 1)"));
    transaction(1, "2024-01-05", "50");
    transaction(2, "2024-01-10", "20");
    // Monthly rent from 10 March, and a one-off on 12 March.
    schedule(5, FrequencyType::oneMonth, "2024-03-10", "30");
    schedule(6, FrequencyType::once, "2024-03-12", "4");
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  void transaction(qint64 id, const char* on, const char* amount) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                        "VALUES (%1, 2, %2, %3, 0, '%4', 1)")
             .arg(id)
             .arg(testsupport::storedDay(on))
             .arg(code(TransactionType::withdrawal))
             .arg(QString::fromLatin1(amount)));
  }
  void schedule(qint64 id, FrequencyType frequency, const char* next, const char* amount) {
    exec(QStringLiteral("INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, payee_id, "
                        "frequency_code, anchor_date, next_date, uid, updated_at) "
                        "VALUES (%1, 1, 2, %2, '%3', 7, %4, %5, %5, 's%1', 1)")
             .arg(id)
             .arg(code(TransactionType::withdrawal))
             .arg(QString::fromLatin1(amount))
             .arg(code(frequency))
             .arg(testsupport::storedDay(next)));
  }
  qint64 nextDateOf(qint64 id) {
    return db
        ->run<qint64>([id](Connection& c) {
          Statement s = c.prepare(QStringLiteral("SELECT next_date FROM scheduled_transactions WHERE id = ?"));
          s.bind(1, id);
          return s.step() ? s.row().integer(0) : qint64{-1};
        })
        .result();
  }
  qint64 transactionCount() {
    return db
        ->run<qint64>([](Connection& c) {
          Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM transactions WHERE deleted_at IS NULL"));
          return s.step() ? s.row().integer(0) : qint64{-1};
        })
        .result();
  }

  // A page over the document on 15 February 2024, showing `months` of bills.
  std::unique_ptr<RegisterPage> open(int months = 2) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("bills.pvdb")});
    EXPECT_TRUE(spinUntil([&] { return container.read(futureBillsMonthsProvider).hasData(); }));
    (void)container.controller(futureBillsMonthsProvider).set(months);
    auto page = std::make_unique<RegisterPage>(container);
    snackBars = new SnackBarHost(page.get(), clock);
    page->resize(1000, 600);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
  }
  static RegisterGrid* gridOf(QWidget& page) { return page.findChild<RegisterGrid*>(QStringLiteral("register-grid")); }
  // Waits until the grid shows `rows` lines.
  static bool shows(QWidget& page, int rows) {
    return spinUntil([&page, rows] {
      const RegisterGrid* grid = gridOf(page);
      return grid != nullptr && grid->model().rowCount() == rows;
    });
  }
  static std::vector<qint64> idsOf(const RegisterGrid& grid) {
    std::vector<qint64> ids;
    for (int row = 0; row < grid.model().rowCount(); ++row) ids.push_back(grid.model().rowAt(row).id);
    return ids;
  }
  // Right-clicks the row and gives the menu that opens, if any.
  static QMenu* rightClick(QWidget& page, int row) {
    QTableView& view = gridOf(page)->view();
    const QPoint at =
        view.visualRect(gridOf(page)->model().index(row, columnIndex(RegisterField::payee))).center();
    emit view.customContextMenuRequested(at);
    QMenu* menu = nullptr;
    spinUntil([&] {
      for (QMenu* open : page.findChildren<QMenu*>(QStringLiteral("register-bill-menu"))) {
        if (open->isVisible()) menu = open;
      }
      return menu != nullptr;
    });
    return menu;
  }
  bool pending(const QString& words) const { return snackBars->pendingFailureMessages().contains(words); }
  static QAction* item(QMenu& menu, const char* name) { return menu.findChild<QAction*>(QString::fromLatin1(name)); }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 2, 15), QTime(12, 0)));
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("bills.pvdb");
  testsupport::RegisterOpeners openers;
  StateContainer container{testsupport::withOverrides(openers.overrides(),
                                         Override::of(registerClockProvider,
                                                      ComputedProvider<std::shared_ptr<Clock>>(
                                                          QStringLiteral("registerClockProvider"),
                                                          [this](Ref&) -> std::shared_ptr<Clock> { return clock; })))};
  SnackBarHost* snackBars = nullptr;
};

TEST_F(RegisterBillsPageTest, BillLinesFollowTheLastTransactionMutedAndLeadWhenSortedNewestFirst) {
  const std::unique_ptr<RegisterPage> page = open();
  // Two transactions, then 10 March, 12 March and 10 April.
  ASSERT_TRUE(shows(*page, 5));
  RegisterGrid& grid = *gridOf(*page);
  const std::vector<qint64> ids = idsOf(grid);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], billRowId(5, QDate(2024, 3, 10), 0));
  EXPECT_EQ(ids[3], billRowId(6, QDate(2024, 3, 12), 0));
  EXPECT_EQ(ids[4], billRowId(5, QDate(2024, 4, 10), 0));
  // The balance runs on through the bills: 100 - 50 - 20 - 30 - 4 - 30.
  EXPECT_EQ(grid.model().rowAt(4).balance, Decimal::fromUnscaled(-34, 0));
  EXPECT_EQ(grid.model().rowAt(2).payee, QStringLiteral("Landlord"));
  EXPECT_FALSE(grid.delegate().textLook(1).italic);
  EXPECT_TRUE(grid.delegate().textLook(2).italic);
  EXPECT_NE(grid.delegate().textLook(2).colour, grid.delegate().textLook(1).colour);
  testsupport::saveScreenshot(*page, QStringLiteral("register_bills"));

  container.controller(registerSortProvider).set({QStringLiteral("date"), false});
  ASSERT_TRUE(spinUntil([&] { return idsOf(*gridOf(*page)).front() == ids[4]; }));
  EXPECT_EQ(idsOf(*gridOf(*page)), (std::vector<qint64>{ids[4], ids[3], ids[2], 2, 1}));

  // No months, no bills.
  (void)container.controller(futureBillsMonthsProvider).set(0);
  ASSERT_TRUE(shows(*page, 2));
  EXPECT_TRUE(container.read(registerBillsProvider, qint64{2}).value().empty());
}

TEST_F(RegisterBillsPageTest, EnteringABillOpensTheEnterDialogAndSelectsWhatItEntered) {
  const std::unique_ptr<RegisterPage> page = open();
  ASSERT_TRUE(shows(*page, 5));
  // The April line was chosen; the schedule's next due occurrence is entered.
  QMenu* menu = rightClick(*page, 4);
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_EQ(texts, (QStringList{"Enter into register", "Skip", "New transaction…"}));
  EXPECT_TRUE(item(*menu, "register-bill-enter")->isEnabled());
  item(*menu, "register-bill-enter")->trigger();
  menu->close();

  // The enter dialog opens on the occurrence; Add enters it.
  QDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    dialog = page->findChild<QDialog*>(QStringLiteral("transaction-dialog"));
    return dialog != nullptr && dialog->isVisible();
  }));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Enter into register"));
  EXPECT_EQ(transactionCount(), 2) << "nothing is entered before Add";
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("transaction-save")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return nextDateOf(5) == testsupport::storedDay("2024-04-10"); }));
  EXPECT_EQ(transactionCount(), 3);
  // March's transaction comes in before the bills; the April bill stays.
  ASSERT_TRUE(shows(*page, 5));
  RegisterGrid& grid = *gridOf(*page);
  ASSERT_TRUE(spinUntil([&] {
    const std::optional<qint64> current = grid.currentRowId();
    return current && !isBillRowId(*current) && *current > 2;
  }));
  const std::optional<int> row = grid.model().rowOfId(*grid.currentRowId());
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(grid.model().rowAt(*row).date, QDate(2024, 3, 10));
  // Alone: nothing else is selected.
  EXPECT_TRUE(grid.selectedRowIds().empty());
}

TEST_F(RegisterBillsPageTest, SkippingTwoLinesOfOneScheduleSkipsItsNextTwoOccurrences) {
  const std::unique_ptr<RegisterPage> page = open();
  ASSERT_TRUE(shows(*page, 5));
  RegisterGrid& grid = *gridOf(*page);
  // The one-off alone cannot be skipped.
  QMenu* menu = rightClick(*page, 3);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(item(*menu, "register-bill-skip")->isEnabled());
  menu->close();

  ASSERT_TRUE(grid.selectRowsAlone({billRowId(5, QDate(2024, 3, 10), 0), billRowId(5, QDate(2024, 4, 10), 0)}));
  menu = rightClick(*page, 4);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(item(*menu, "register-bill-skip")->isEnabled());
  item(*menu, "register-bill-skip")->trigger();
  menu->close();
  ASSERT_TRUE(spinUntil([&] { return nextDateOf(5) == testsupport::storedDay("2024-05-10"); }));
  EXPECT_EQ(transactionCount(), 2);
  // Only the one-off is left within two months; the row in the first
  // skipped line's place is selected.
  ASSERT_TRUE(shows(*page, 3));
  EXPECT_TRUE(spinUntil([&] { return grid.currentRowId() == billRowId(6, QDate(2024, 3, 12), 0); }));
}

TEST_F(RegisterBillsPageTest, EditsAndBatchesRefuseBillLinesButNotTheTransactionsBesideThem) {
  const std::unique_ptr<RegisterPage> page = open();
  ASSERT_TRUE(shows(*page, 5));
  RegisterGrid& grid = *gridOf(*page);
  QTableView& view = grid.view();
  grid.selectAt(2);
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Delete);
  ASSERT_TRUE(spinUntil([&] { return pending(kRefusal); }));
  hideFailureSnackBar(*snackBars, kRefusal);
  ASSERT_TRUE(spinUntil([&] { return snackBars->pendingFailureMessages().empty(); }));

  // A transaction among the targets: the batch acts on it, no refusal.
  ASSERT_TRUE(grid.selectRowsAlone({2, billRowId(5, QDate(2024, 3, 10), 0)}));
  QTest::keyClick(&view, Qt::Key_Delete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(snackBars->pendingFailureMessages().empty())
      << snackBars->pendingFailureMessages().begin()->toStdString();

  EXPECT_TRUE(page->refusesBillRow(billRowId(6, QDate(2024, 3, 12), 0)));
  EXPECT_FALSE(page->refusesBillRow(2));
  EXPECT_FALSE(page->scheduleOfBill(billRowId(99, QDate(2024, 3, 12), 0)).has_value());
  ASSERT_TRUE(page->scheduleOfBill(billRowId(6, QDate(2024, 3, 12), 0)).has_value());
}

// The batch guard, the notices, the outcome's undo and the inline commit
// on the same document.
using RegisterPageActionsTest = RegisterBillsPageTest;

TEST_F(RegisterPageActionsTest, OneBatchRunsAtATimeAndItsFailureBecomesTheFaultWords) {
  const std::unique_ptr<RegisterPage> page = open();
  ASSERT_TRUE(shows(*page, 5));
  auto running = std::make_shared<QPromise<void>>();
  running->start();
  int started = 0;
  page->batch([&] {
    ++started;
    return running->future();
  });
  EXPECT_TRUE(page->batchBusy());
  // Dropped, not queued.
  page->batch([&] {
    ++started;
    return QtFuture::makeReadyFuture();
  });
  running->finish();
  ASSERT_TRUE(spinUntil([&] { return !page->batchBusy(); }));
  EXPECT_EQ(started, 1);

  page->batch([]() -> QFuture<void> { throw ScheduleChangedException(); });
  const QString changed = QStringLiteral("This schedule has changed since you opened it, so nothing was saved.");
  ASSERT_TRUE(spinUntil([&] { return pending(changed) && !page->batchBusy(); }));
  page->batch([] { return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("disk"))); });
  EXPECT_TRUE(spinUntil(
      [&] { return pending(QStringLiteral("Something went wrong. Please try again.")) && !page->batchBusy(); }));
}

TEST_F(RegisterPageActionsTest, ARepeatedNoticeShowsAfreshOnceTheFirstClosed) {
  const std::unique_ptr<RegisterPage> page = open();
  ASSERT_TRUE(shows(*page, 5));
  const QString words = QStringLiteral("Select a row first.");
  page->fail(words);
  ASSERT_TRUE(isShowingFailureSnackBar(*snackBars, words));
  const QPointer<SnackBar> first(snackBars->current());
  page->fail(words);
  // The first one goes, and the same words come back in a bar of their own.
  ASSERT_TRUE(spinUntil([&] {
    return isShowingFailureSnackBar(*snackBars, words) && (first.isNull() || snackBars->current() != first.data());
  }));
}

TEST_F(RegisterPageActionsTest, AChangeOfSeveralRowsLeavesAnUndoThatSaysWhatItCouldNotPutBack) {
  const std::unique_ptr<RegisterPage> page = open();
  ASSERT_TRUE(shows(*page, 5));
  const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QLocale::English));
  BatchOutcome outcome;
  outcome.changed = {1, 2};
  bool undone = false;
  outcome.undo = [&undone] {
    undone = true;
    return QtFuture::makeReadyFuture(qint64{1});
  };
  const std::vector<qint64> targets{1, 2};
  page->afterAction(outcome, targets, trashedWords(*catalogue));
  const std::shared_ptr<const UndoEntry> entry = container.read(undoProvider);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->singleUndoLabel, QStringLiteral("2 transactions moved to trash"));
  QFuture<void> undo = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undo.isFinished(); }));
  EXPECT_TRUE(undone);
  ASSERT_TRUE(spinUntil([&] { return snackBars->current() != nullptr; }));
  EXPECT_EQ(snackBars->current()->content().message,
            QStringLiteral("1 transaction was not put back: it changed after this action."));

  // One row left out: a notice, no undo.
  container.controller(undoProvider).clear();
  BatchOutcome cash;
  cash.left = {{1, BatchLeft::tradeCashEntry}};
  const std::vector<qint64> one{1};
  page->afterAction(cash, one, trashedWords(*catalogue), QStringLiteral("Transaction moved to trash"));
  EXPECT_TRUE(pending(QStringLiteral("This is the cash entry of an investment transaction. Delete the transaction on "
                                     "the Portfolio page instead.")));
  EXPECT_EQ(container.read(undoProvider), nullptr);
}

TEST_F(RegisterPageActionsTest, AnInlineCommitSavesRefusesOrHandsTheRowToTheDialog) {
  const std::unique_ptr<RegisterPage> page = open();
  ASSERT_TRUE(shows(*page, 5));
  int closed = 0;
  page->setInlineCloser([&closed] { ++closed; });
  const auto apply = [&](qint64 id, const char* field, InlineValue value) {
    QFuture<std::optional<QString>> done = page->applyInline(id, QString::fromLatin1(field), value);
    EXPECT_TRUE(spinUntil([&] { return done.isFinished(); }));
    return done.result();
  };
  EXPECT_EQ(apply(1, "comment", InlineValue{.text = QStringLiteral("groceries")}), std::nullopt);
  ASSERT_TRUE(spinUntil([&] {
    const std::optional<int> row = gridOf(*page)->model().rowOfId(1);
    return row && gridOf(*page)->model().rowAt(*row).comment == QStringLiteral("groceries");
  }));

  const QString zero = QStringLiteral("Amount must not be zero.");
  EXPECT_EQ(apply(1, "withdrawal", InlineValue{.text = QStringLiteral("0")}), zero);
  EXPECT_TRUE(isShowingFailureSnackBar(*snackBars, zero));
  EXPECT_EQ(closed, 0);
  hideFailureSnackBar(*snackBars, zero);

  // The stored row no longer allows it: the dialog is asked for instead.
  EXPECT_EQ(apply(1, "deposit", InlineValue{.text = QStringLiteral("5")}), std::nullopt);
  EXPECT_EQ(closed, 1);
  ASSERT_TRUE(spinUntil([&] { return !openers.dialog->requests.empty(); }));
  EXPECT_EQ(openers.dialog->requests,
            (std::vector<testsupport::RegisterDialogRequest>{{.accountId = 2, .transactionId = 1}}));

  // A cell that is never edited in place is a fault, shown; the editor stays.
  const QString fault = QStringLiteral("Something went wrong. Please try again.");
  EXPECT_EQ(apply(1, "balance", InlineValue{.text = QStringLiteral("5")}), fault);
  EXPECT_TRUE(isShowingFailureSnackBar(*snackBars, fault));
  EXPECT_EQ(closed, 1);

  exec("UPDATE transactions SET deleted_at = 5 WHERE id = 2");
  EXPECT_EQ(apply(2, "comment", InlineValue{.text = QStringLiteral("x")}), QStringLiteral("Select a row first."));
  EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace pv
