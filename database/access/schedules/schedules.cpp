#include "database/access/schedules/schedules.h"

#include <string>
#include <utility>

#include "core/schedule.h"
#include "database/access/rows_watch.h"
#include "database/engine/connection.h"
#include "database/schema/converters.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {
namespace {

const QString kWhereScheduleId = QStringLiteral("id = ?");

// The schedules a condition selects, its parameters bound in order.
Watch<std::vector<ScheduledTransaction>> scheduleWatch(AppDatabase& db, const QString& where,
                                                       std::vector<SqlValue> arguments) {
  return rowsWatch<ScheduledTransaction>(
      db, {QStringLiteral("scheduled_transactions")},
      QStringLiteral(R"(SELECT * FROM "scheduled_transactions" WHERE )") + where, std::move(arguments),
      [](AppDatabase& d) -> const ScheduledTransactionsTable& { return d.scheduledTransactions(); });
}

}  // namespace

ScheduledTransactionNotFound::ScheduledTransactionNotFound(qint64 scheduleId)
    : StateError("scheduled_transactions has no row " + std::to_string(scheduleId)) {}

qint64 addScheduledTransaction(AppDatabase& db, TransactionContext& tx, const ScheduledTransactionsCompanion& row) {
  const ScheduledTransactionsTable& schedules = db.scheduledTransactions();
  return db.writeStamped(tx, schedules, [&](const QDateTime& stamp) {
    return schedules.insert(tx.connection(),
                            row.copyWith(ScheduledTransactionsCompanion{.updatedAt = std::optional<QDateTime>(stamp)}));
  });
}

QFuture<qint64> addScheduledTransaction(AppDatabase& db, ScheduledTransactionsCompanion row) {
  return db.transaction<qint64>(
      [&db, row = std::move(row)](TransactionContext& tx) { return addScheduledTransaction(db, tx, row); });
}

void updateScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                const ScheduledTransactionsCompanion& changes) {
  const ScheduledTransactionsTable& schedules = db.scheduledTransactions();
  db.writeStamped(
      tx, schedules,
      [&](const QDateTime& stamp) {
        schedules.update(
            tx.connection(),
            changes.copyWith(ScheduledTransactionsCompanion{.updatedAt = std::optional<QDateTime>(stamp)}),
            kWhereScheduleId, {SqlValue(scheduleId)});
      },
      StampedRows{.ids = {scheduleId}});
}

QFuture<void> updateScheduledTransaction(AppDatabase& db, qint64 scheduleId, ScheduledTransactionsCompanion changes) {
  return db.transaction<void>([&db, scheduleId, changes = std::move(changes)](TransactionContext& tx) {
    updateScheduledTransaction(db, tx, scheduleId, changes);
  });
}

void deleteScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId) {
  const ScheduledTransactionsTable& schedules = db.scheduledTransactions();
  db.writeStamped(
      tx, schedules,
      [&](const QDateTime& stamp) {
        schedules.update(tx.connection(),
                         ScheduledTransactionsCompanion{.deletedAt = std::optional<QDateTime>(stamp)}, kWhereScheduleId,
                         {SqlValue(scheduleId)});
      },
      StampedRows{.ids = {scheduleId}});
}

QFuture<void> deleteScheduledTransaction(AppDatabase& db, qint64 scheduleId) {
  return db.transaction<void>(
      [&db, scheduleId](TransactionContext& tx) { deleteScheduledTransaction(db, tx, scheduleId); });
}

bool restoreScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId) {
  return tx.transaction([&](TransactionContext& inner) {
    const ScheduledTransaction row = getScheduledTransaction(db, inner, scheduleId);
    if (!row.deletedAt.has_value()) return false;
    // A schedule that ends through posting keeps its next date on the day
    // it last posted.
    const bool ranOut = row.lastPostedDate.has_value() && *row.lastPostedDate == row.nextDate;
    ScheduledTransactionsCompanion changes{.deletedAt = std::optional<QDateTime>()};
    if (ranOut) {
      const ScheduleAdvance advance =
          advanceSchedule(row.anchorDate, row.endDate, fromCode<FrequencyType>(static_cast<int>(row.frequencyCode)),
                          row.nextDate, row.remainingPayments);
      std::optional<qint64> remaining = row.remainingPayments;
      if (remaining.has_value() && *remaining < 1) remaining.reset();
      std::optional<QDate> endDate = row.endDate;
      if (advance.nextDate.has_value() && endDate.has_value() && *advance.nextDate >= *endDate) endDate.reset();
      changes.remainingPayments = remaining;
      changes.endDate = endDate;
      if (advance.nextDate.has_value()) changes.nextDate = *advance.nextDate;
    }
    updateScheduledTransaction(db, inner, scheduleId, changes);
    return true;
  });
}

QFuture<bool> restoreScheduledTransaction(AppDatabase& db, qint64 scheduleId) {
  return db.transaction<bool>(
      [&db, scheduleId](TransactionContext& tx) { return restoreScheduledTransaction(db, tx, scheduleId); });
}

ScheduledTransaction getScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId) {
  Statement select = tx.connection().prepare(R"(SELECT * FROM "scheduled_transactions" WHERE "id" = ?)");
  select.bind(1, scheduleId);
  if (!select.step()) throw ScheduledTransactionNotFound(scheduleId);
  return db.scheduledTransactions().map(select.row());
}

QFuture<ScheduledTransaction> getScheduledTransaction(AppDatabase& db, qint64 scheduleId) {
  return db.transaction<ScheduledTransaction>(
      [&db, scheduleId](TransactionContext& tx) { return getScheduledTransaction(db, tx, scheduleId); });
}

void purgeScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId) {
  db.scheduledTransactions().deleteWhere(tx.connection(), kWhereScheduleId,
                                         std::vector<SqlValue>{SqlValue(scheduleId)});
}

QFuture<void> purgeScheduledTransaction(AppDatabase& db, qint64 scheduleId) {
  return db.transaction<void>(
      [&db, scheduleId](TransactionContext& tx) { purgeScheduledTransaction(db, tx, scheduleId); });
}

Watch<std::vector<ScheduledTransaction>> watchScheduledTransactions(AppDatabase& db, qint64 portfolioId) {
  return scheduleWatch(db, QStringLiteral(R"("portfolio_id" = ? AND "deleted_at" IS NULL ORDER BY "next_date")"),
                       {portfolioId});
}

Watch<std::vector<ScheduledTransaction>> watchDueScheduledTransactions(AppDatabase& db, qint64 portfolioId,
                                                                       QDate day) {
  return scheduleWatch(db, QStringLiteral(R"("portfolio_id" = ? AND "deleted_at" IS NULL AND "next_date" <= ?)"),
                       {portfolioId, CalendarDayConverter::bound(day)});
}

Watch<std::vector<ScheduledTransaction>> watchDeletedScheduledTransactions(AppDatabase& db, qint64 portfolioId) {
  return scheduleWatch(
      db, QStringLiteral(R"("portfolio_id" = ? AND "deleted_at" IS NOT NULL ORDER BY "deleted_at" DESC)"),
      {portfolioId});
}

}  // namespace pv
