#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/shell_values.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/state/undo_stack.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "core/testing/fake_clock.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/schedule/schedule_actions.h"
#include "ui/schedule/schedule_form_dialog.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::day;
using testing::dec;
using testsupport::spinUntil;

// A plain document open on the state graph: Checking and Savings in
// dollars, a category "Food" and a payee "Shop"; the screen that starts the
// actions sits in a window with a message area.
class ScheduleActionsTest : public ::testing::Test {
 protected:
  ScheduleActionsTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1), (2, 'Savings', 'a2', 1, 1, 1, '0', 0, 1)");
    exec("INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
         "(1, 'Food', 1, '0', 'k1', 1)");
    exec("INSERT INTO payees (id, name, portfolio_id, uid, updated_at) VALUES (4, 'Shop', 1, 'y4', 1)");
    container.controller(documentManagerProvider).setSession({db, u"actions.pvdb"_s});
    window.resize(900, 800);
    messages = new SnackBarHost(&window, clock);
    screen = new QWidget(&window);
    screen->resize(900, 800);
    window.show();
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  qint64 number(const QString& sql) {
    return db->run<qint64>([sql](Connection& c) {
               Statement statement = c.prepare(sql);
               statement.step();
               return statement.row().integer(0);
             }).result();
  }
  // A monthly withdrawal of 80 from Checking due on `next`, uid "s1".
  qint64 add(QDate next, const char* amount = "80", std::optional<QString> payee = std::nullopt,
             void (*more)(ScheduledTransactionsCompanion&) = nullptr) {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TransactionType::withdrawal), dec(amount), code(FrequencyType::oneMonth), next, next);
    row.portfolioId = 1;
    row.uid = std::optional<QString>(u"s1"_s);
    if (payee) row.payeeId = std::optional<qint64>(4);
    if (more != nullptr) more(row);
    return addScheduledTransaction(*db, row).result();
  }
  ScheduledTransaction schedule(qint64 id) { return getScheduledTransaction(*db, id).result(); }
  // The whole document as text, to see that a refused action changed nothing.
  QString snapshot() {
    return db->run<QString>([](Connection& c) {
             QString all;
             for (const char* table : {"transactions", "scheduled_transactions", "transaction_splits",
                                       "transaction_tags", "pending_changes"}) {
               Statement statement = c.prepare(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
               while (statement.step()) {
                 for (int i = 0; i < statement.columnCount(); ++i) all += statement.row().text(i) + u'|';
                 all += u'\n';
               }
             }
             return all;
           }).result();
  }
  std::set<QString> failures() { return messages->pendingFailureMessages(); }
  template <class T>
  static T await(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
  }
  static void await(QFuture<void> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    future.waitForFinished();
  }
  template <class W = QWidget>
  W* find(const char* name) const {
    // Dialogs belong to the screen's window.
    return screen->window()->findChild<W*>(QString::fromLatin1(name));
  }
  QDialog* visibleDialog(const char* name) {
    QDialog* dialog = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      dialog = find<QDialog>(name);
      return dialog != nullptr && dialog->isVisible();
    })) << name;
    return dialog;
  }
  // Enters the schedule with `amount` typed in the enter dialog; the
  // question's dialog, if one came.
  QDialog* enterWith(const ScheduledTransaction& row, const QString& amount, QFuture<std::optional<ScheduleEntered>>& entering) {
    entering = enterScheduleIntoRegister(screen, container, row, std::nullopt);
    QDialog* dialog = visibleDialog("transaction-dialog");
    if (dialog == nullptr) return nullptr;
    auto* field = dialog->findChild<QLineEdit*>(u"transaction-amount"_s);
    field->selectAll();
    QTest::keyClicks(field, amount);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"transaction-save"_s), Qt::LeftButton);
    return visibleDialog("schedule-update-question");
  }

  const AppTheme theme = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
  testsupport::ScopedAppTheme themed{theme};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("actions.pvdb");
  StateContainer container;
  QWidget window;
  SnackBarHost* messages = nullptr;
  QWidget* screen = nullptr;
};

TEST_F(ScheduleActionsTest, SkippingAndPostingNowMoveTheSchedule) {
  const qint64 id = add(day("2030-03-15"));
  EXPECT_EQ(await(skipScheduleOccurrences(screen, container, {{schedule(id), 2}})), 2);
  EXPECT_EQ(schedule(id).nextDate, day("2030-05-15"));
  EXPECT_TRUE(await(postScheduleNow(screen, container, schedule(id), std::nullopt)));
  EXPECT_EQ(schedule(id).nextDate, day("2030-06-15"));
  EXPECT_EQ(number(u"SELECT count(*) FROM transactions"_s), 1);
  EXPECT_TRUE(failures().empty());
}

TEST_F(ScheduleActionsTest, RefusedPostingsAndEntriesWriteNothingAndSayWhy) {
  const qint64 formula = add(day("2030-03-15"), "0", u"Shop"_s, [](ScheduledTransactionsCompanion& row) {
    row.amountExpression = std::optional<QString>(u"Balance(\"Nowhere\")"_s);
  });
  const qint64 held = add(day("2030-03-15"), "80", std::nullopt, [](ScheduledTransactionsCompanion& row) {
    row.uid = std::optional<QString>(u"s2"_s);
    row.children = std::optional<QString>(u"{\"s\":7}"_s);
  });
  const QString before = snapshot();
  const QString refusal =
      u"\u201cShop\u201d was not posted: its formula cannot be worked out (no account is named \u201cNowhere\u201d)."_s;

  EXPECT_FALSE(await(postScheduleNow(screen, container, schedule(formula), u"Shop"_s)));
  EXPECT_EQ(failures(), std::set<QString>{refusal});
  messages->pendingFailureMessages().clear();
  EXPECT_EQ(await(enterScheduleIntoRegister(screen, container, schedule(formula), u"Shop"_s)), std::nullopt);
  EXPECT_EQ(failures(), std::set<QString>{refusal}) << "entering refuses alike";
  EXPECT_EQ(find("transaction-dialog"), nullptr) << "and opens no dialog";
  messages->pendingFailureMessages().clear();

  const QString heldWords = u"This schedule's split lines can't be posted as they are, so nothing was posted."_s;
  EXPECT_EQ(await(enterScheduleIntoRegister(screen, container, schedule(held), std::nullopt)), std::nullopt);
  EXPECT_EQ(failures(), std::set<QString>{heldWords});
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ScheduleActionsTest, AGoneScreenHearsNothing) {
  const qint64 formula = add(day("2030-03-15"), "0", std::nullopt, [](ScheduledTransactionsCompanion& row) {
    row.amountExpression = std::optional<QString>(u"Balance(\"Nowhere\")"_s);
  });
  auto* gone = new QWidget(screen);
  QFuture<bool> posting = postScheduleNow(gone, container, schedule(formula), std::nullopt);
  QFuture<std::optional<ScheduleEntered>> entering =
      enterScheduleIntoRegister(gone, container, schedule(formula), std::nullopt);
  delete gone;
  EXPECT_FALSE(await(posting));
  EXPECT_EQ(await(entering), std::nullopt);
  EXPECT_TRUE(failures().empty());
}

TEST_F(ScheduleActionsTest, EnteringAnotherAmountAsksAndYesUpdatesTheSchedule) {
  const qint64 id = add(day("2030-03-15"));
  QFuture<std::optional<ScheduleEntered>> entering;
  QDialog* question = enterWith(schedule(id), u"85"_s, entering);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->findChild<QLabel*>(u"schedule-update-question-text"_s)->text(),
            u"You changed the amount. Use it for the rest of this schedule?"_s);
  testsupport::saveScreenshot(*question, u"schedule_update_question"_s);
  EXPECT_FALSE(entering.isFinished()) << "the answer comes first";
  QTest::mouseClick(question->findChild<QPushButton*>(u"schedule-update-yes"_s), Qt::LeftButton);
  const std::optional<ScheduleEntered> entered = await(entering);
  ASSERT_TRUE(entered.has_value());
  EXPECT_EQ(entered->amount, dec("85"));
  const ScheduledTransaction after = schedule(id);
  EXPECT_EQ(after.amount, dec("85"));
  EXPECT_EQ(after.nextDate, day("2030-04-15")) << "where entering moved it";
  EXPECT_EQ(number(u"SELECT count(*) FROM transactions WHERE amount = '85'"_s), 1);
}

TEST_F(ScheduleActionsTest, AnsweringNoKeepsTheScheduleAsItWas) {
  const qint64 id = add(day("2030-03-15"));
  QFuture<std::optional<ScheduleEntered>> entering;
  QDialog* question = enterWith(schedule(id), u"85"_s, entering);
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->findChild<QPushButton*>(u"schedule-update-no"_s), Qt::LeftButton);
  ASSERT_TRUE(await(entering).has_value());
  const ScheduledTransaction after = schedule(id);
  EXPECT_EQ(after.amount, dec("80"));
  EXPECT_EQ(after.nextDate, day("2030-04-15"));
}

TEST_F(ScheduleActionsTest, DeleteOffersAnUndoThatBringsTheScheduleBack) {
  const qint64 plain = add(day("2030-03-15"));
  await(deleteSchedule(screen, container, schedule(plain), std::nullopt));
  const std::shared_ptr<const UndoEntry> entry = container.read(undoProvider);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->singleUndoLabel, u"Schedule moved to trash"_s);
  EXPECT_TRUE(schedule(plain).deletedAt.has_value());

  await(container.controller(undoProvider).undoLast({}));
  const ScheduledTransaction back = schedule(plain);
  EXPECT_FALSE(back.deletedAt.has_value());
}

TEST_F(ScheduleActionsTest, RestoreOpensTheFormOnlyWhenSomethingWasRestored) {
  const qint64 id = add(day("2030-03-15"));
  deleteScheduledTransaction(*db, id).waitForFinished();
  EXPECT_TRUE(await(restoreScheduleFromTrash(screen, container, *db, id)));
  ScheduleFormDialog* form = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (form = screen->findChild<ScheduleFormDialog*>()) != nullptr; }));
  EXPECT_TRUE(form->isEdit());
  EXPECT_EQ(form->form().existing->id, id);
  EXPECT_FALSE(form->form().existing->deletedAt.has_value()) << "the row as restored";
  delete form;

  EXPECT_FALSE(await(restoreScheduleFromTrash(screen, container, *db, id))) << "nothing left to restore";
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(screen->findChild<ScheduleFormDialog*>(), nullptr);
}

}  // namespace
}  // namespace pv
