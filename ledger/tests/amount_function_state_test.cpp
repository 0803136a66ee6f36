#include "ledger/accounts/amount_function_state.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

#include <memory>
#include <variant>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/amount_function.h"
#include "core/canonical_formula.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/state/schedule_state.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

// Stored calendar days are the seconds of 10:00 UTC.
qint64 storedOn(int year, int month, int dayOfMonth) {
  return QDateTime(QDate(year, month, dayOfMonth), QTime(10, 0), Qt::UTC).toSecsSinceEpoch();
}

void writeLedger(AppDatabase& db, const QString& sql) {
  db.transaction<void>([sql](TransactionContext& tx) {
      tx.connection().prepare(sql).run();
      for (const char* table : {"accounts", "transactions", "transaction_splits", "scheduled_transactions"}) {
        tx.connection().noteWritten(QString::fromLatin1(table));
      }
    }).waitForFinished();
}

QString deposit(qint64 id, const char* amount, qint64 on) {
  return u"INSERT INTO transactions (id, account_id, date, type, amount, updated_at) VALUES (%1, 1, %2, %3, '%4', 1)"_s
      .arg(id)
      .arg(on)
      .arg(code(TransactionType::deposit))
      .arg(QLatin1String(amount));
}

QString schedule(qint64 id, qint64 next, const char* expression) {
  const QString formula = expression == nullptr ? u"NULL"_s : u"'%1'"_s.arg(QString::fromUtf8(expression));
  return u"INSERT INTO scheduled_transactions (id, account_id, type, amount, frequency_code, anchor_date, "
         u"next_date, amount_expression, comment, updated_at) VALUES (%1, 1, %2, '%1', %3, %4, %4, %5, 'S%1', 1)"_s
      .arg(id)
      .arg(code(TransactionType::withdrawal))
      .arg(code(FrequencyType::oneMonth))
      .arg(next)
      .arg(formula);
}

// What a formula comes to on the account's field, or the fault's name.
QString fieldValue(const std::shared_ptr<AmountFunctionSource>& source, const char* formula) {
  const AmountExpressionResult result =
      evaluateCanonicalFormula(QString::fromUtf8(formula), 2, source->forField(1).get());
  if (const auto* value = std::get_if<Decimal>(&result)) return value->toString();
  return amountExpressionFaultName(std::get<AmountFormulaFault>(result).fault);
}

class AmountFunctionState : public ::testing::Test {
 protected:
  AmountFunctionState() {
    testsupport::ensureApplication();
    writeLedger(*db, u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    writeLedger(
        *db, u"INSERT INTO accounts (id, name, uid, initial_balance, updated_at) VALUES (1, 'Cash', 'a1', '100', 1)"_s);
    writeLedger(*db, deposit(1, "50", storedOn(2024, 1, 10)));
  }
  void open() { container.controller(documentManagerProvider).setSession({db, u"doc.pvdb"_s}); }
  std::shared_ptr<AmountFunctionSource> source() { return container.read(amountFunctionSourceProvider); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("doc.pvdb");
  StateContainer container;
};

TEST_F(AmountFunctionState, TheSourceIsRemadeFromTheLedgerAsItChanges) {
  std::vector<StateSubscription> held;
  held.push_back(container.listen(amountFunctionSourceProvider, [](const auto*, const auto&) {}));
  ASSERT_FALSE(source()->ready());
  EXPECT_EQ(fieldValue(source(), R"(Balance("Cash"))"), u"notCalculable"_s) << "no document yet";

  // A formula of an open dialog reads the source at the moment it is evaluated.
  LazyAmountFunctions lazy([this] { return source()->forField(1); });
  const auto lazyBalance = [&lazy] {
    const FunctionAnswer answer = lazy.balance(u"Cash"_s, std::nullopt, std::nullopt);
    const auto* value = std::get_if<FunctionValue>(&answer);
    return value == nullptr ? QString() : value->value.toString();
  };
  EXPECT_EQ(lazyBalance(), QString());

  open();
  ASSERT_TRUE(spinUntil([&] { return source()->ready(); }));
  EXPECT_EQ(fieldValue(source(), R"(Balance("Cash"))"), u"150"_s);
  EXPECT_EQ(lazyBalance(), u"150"_s);

  const std::shared_ptr<AmountFunctionSource> before = source();
  writeLedger(*db, deposit(2, "10", storedOn(2024, 2, 1)));
  ASSERT_TRUE(spinUntil([&] { return lazyBalance() == u"160"_s; }));
  EXPECT_NE(source(), before) << "a change of the ledger makes a new source";
  EXPECT_EQ(fieldValue(source(), R"(Balance("Cash","2024-01-31"))"), u"150"_s);
}

TEST_F(AmountFunctionState, TheScheduleAmountSourceExistsOnlyWhileAScheduleHasAFormula) {
  writeLedger(*db, schedule(1, storedOn(2024, 5, 1), nullptr));
  writeLedger(*db, schedule(2, storedOn(2024, 3, 1), ""));
  std::vector<StateSubscription> held;
  held.push_back(container.listen(scheduleAmountSourceProvider, [](const auto*, const auto&) {}));
  open();
  ASSERT_TRUE(spinUntil([&] { return container.read(scheduledTransactionsProvider).hasData(); }));
  const AsyncValue<std::vector<ScheduledTransaction>> listed = container.read(scheduledTransactionsProvider);
  std::vector<qint64> ids;
  for (const ScheduledTransaction& row : listed.value()) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<qint64>{2, 1})) << "by next date";

  EXPECT_EQ(container.read(scheduleAmountSourceProvider), nullptr);

  writeLedger(*db, schedule(3, storedOn(2024, 4, 1), R"(Balance("Cash")/10)"));
  ASSERT_TRUE(spinUntil([&] { return container.read(scheduleAmountSourceProvider) != nullptr; }));
  ScheduledTransaction formula;
  const AsyncValue<std::vector<ScheduledTransaction>> relisted = container.read(scheduledTransactionsProvider);
  for (const ScheduledTransaction& row : relisted.value()) {
    if (row.id == 3) formula = row;
  }
  ASSERT_EQ(formula.id, 3);
  ASSERT_TRUE(spinUntil([&] {
    return scheduleAmountOn(formula, QDate(2024, 4, 1), container.read(scheduleAmountSourceProvider).get()).amount ==
           Decimal(15);
  }));
}

// The navigation's badge: schedules due today or earlier, by the register's
// clock, following the list as it changes.
TEST(DueScheduleCount, TheBadgeCountsTheSchedulesDueByTodayAsTheyChange) {
  testsupport::ensureApplication();
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("doc.pvdb");
  writeLedger(*db, u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
  writeLedger(*db,
              u"INSERT INTO accounts (id, name, uid, initial_balance, updated_at) VALUES (1, 'Cash', 'a1', '0', 1)"_s);
  writeLedger(*db, schedule(1, storedOn(2024, 3, 1), nullptr));
  writeLedger(*db, schedule(2, storedOn(2024, 3, 9), nullptr));
  writeLedger(*db, schedule(3, storedOn(2024, 3, 10), nullptr));
  const auto pinned = std::make_shared<FakeClock>(QDateTime(QDate(2024, 3, 9), QTime(23, 0)));
  StateContainer container{{Override::of(registerClockProvider,
                                         ComputedProvider<std::shared_ptr<Clock>>(
                                             u"registerClockProvider"_s,
                                             [pinned](Ref&) -> std::shared_ptr<Clock> { return pinned; }))}};
  auto owner = std::make_unique<QObject>();
  keepDueScheduleCount(container, owner.get());
  EXPECT_EQ(container.read(dueScheduleCountProvider), 0) << "0 while no document is open";
  container.controller(documentManagerProvider).setSession({db, u"doc.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return container.read(dueScheduleCountProvider) == 2; })) << "today's counts, tomorrow's not";
  writeLedger(*db, schedule(4, storedOn(2023, 12, 1), nullptr));
  ASSERT_TRUE(spinUntil([&] { return container.read(dueScheduleCountProvider) == 3; }));
  std::vector<StateSubscription> held;
  held.push_back(container.listen(scheduledTransactionsProvider, [](const auto*, const auto&) {}));
  owner.reset();
  writeLedger(*db, schedule(5, storedOn(2023, 11, 1), nullptr));
  ASSERT_TRUE(spinUntil([&] { return container.read(scheduledTransactionsProvider).value().size() == 5; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(container.read(dueScheduleCountProvider), 3) << "nothing follows once the owner is gone";
}

// As at quit: the owner outlives the container, with a count still queued
// (the first is told at once); it is dropped rather than set into the
// container that went (which the sanitizer tree reports).
TEST(DueScheduleCount, ACountStillQueuedWhenTheContainerGoesIsDropped) {
  testsupport::ensureApplication();
  QObject owner;
  auto container = std::make_unique<StateContainer>();
  keepDueScheduleCount(*container, &owner);
  container.reset();
  QCoreApplication::sendPostedEvents(&owner, QEvent::MetaCall);
}

}  // namespace
}  // namespace pv
