#include "database/access/schedules/schedule_posting.h"

#include <QStringList>

#include <utility>

#include "core/uid.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedules.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {
namespace {

const QString kWherePostedSchedule = QStringLiteral("id = ?");

std::string lastPart(const QString& qualified) { return qualified.mid(qualified.indexOf(u'.') + 1).toStdString(); }

std::optional<QString> occurrenceUidOf(const ScheduledTransaction& schedule, QDate day) {
  if (!schedule.uid.has_value() || schedule.uid->isEmpty()) return std::nullopt;
  return occurrenceTransactionUid(*schedule.uid, day);
}

struct OccurrenceRow {
  qint64 id = 0;
  bool live = true;
};

// The transaction holding the occurrence's uid, live or deleted.
std::optional<OccurrenceRow> occurrenceRow(TransactionContext& tx, const std::optional<QString>& uid) {
  if (!uid.has_value()) return std::nullopt;
  Statement select = tx.connection().prepare(R"(SELECT "id", "deleted_at" FROM "transactions" WHERE "uid" = ? LIMIT 1)");
  select.bind(1, *uid);
  if (!select.step()) return std::nullopt;
  return OccurrenceRow{select.row().integer(0), select.row().isNull(1)};
}

FrequencyType frequencyOf(const ScheduledTransaction& schedule) {
  return fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode));
}

bool isDue(const ScheduledTransaction& schedule, QDate day) {
  return !schedule.deletedAt.has_value() && schedule.nextDate == day;
}

ScheduleLinesRead heldLinesCheck(AppDatabase& db, TransactionContext& tx, const ScheduledTransaction& schedule) {
  ScheduleLinesRead lines = readScheduleLines(db, tx, schedule);
  if (lines.issue.has_value()) throw ScheduleLinesHeldException(*lines.issue);
  return lines;
}

}  // namespace

QString occurrenceTransactionUid(const QString& scheduleUid, QDate day) {
  const QString written = QStringLiteral("%1-%2-%3")
                              .arg(day.year(), 4, 10, QLatin1Char('0'))
                              .arg(day.month(), 2, 10, QLatin1Char('0'))
                              .arg(day.day(), 2, 10, QLatin1Char('0'));
  return derivedUid(QStringLiteral("sched"), {scheduleUid, written});
}

QString toString(SchedulePostOutcome outcome) {
  switch (outcome) {
    case SchedulePostOutcome::booked: return QStringLiteral("SchedulePostOutcome.booked");
    case SchedulePostOutcome::advancedOnly: return QStringLiteral("SchedulePostOutcome.advancedOnly");
    case SchedulePostOutcome::stale: return QStringLiteral("SchedulePostOutcome.stale");
    case SchedulePostOutcome::cannotWorkOut: return QStringLiteral("SchedulePostOutcome.cannotWorkOut");
    case SchedulePostOutcome::notPostedZero: return QStringLiteral("SchedulePostOutcome.notPostedZero");
  }
  return {};
}

ScheduleLinesHeldException::ScheduleLinesHeldException(ScheduleLinesIssue issue)
    : StateError("ScheduleLinesHeldException(" + lastPart(toString(issue)) + ")"), issue_(issue) {}

ScheduleFormulaException::ScheduleFormulaException(AmountExpressionFault fault, std::optional<QString> detail)
    : StateError("ScheduleFormulaException(AmountExpressionFault." + amountExpressionFaultName(fault).toStdString() +
                 ")"),
      fault_(fault),
      detail_(std::move(detail)) {}

ScheduleAlreadyEnteredException::ScheduleAlreadyEnteredException() : StateError("ScheduleAlreadyEnteredException") {}

ScheduleChangedException::ScheduleChangedException() : StateError("ScheduleChangedException") {}

ScheduleAdvance moveScheduleOn(AppDatabase& db, TransactionContext& tx, const ScheduledTransaction& schedule,
                               QDate postedDay) {
  const ScheduleAdvance advance = advanceSchedule(schedule.anchorDate, schedule.endDate, frequencyOf(schedule),
                                                  postedDay, schedule.remainingPayments);
  const ScheduledTransactionsTable& schedules = db.scheduledTransactions();
  db.writeStamped(
      tx, schedules,
      [&](const QDateTime& stamp) {
        ScheduledTransactionsCompanion changes{.remainingPayments = advance.remainingPayments,
                                               .lastPostedDate = std::optional<QDate>(postedDay),
                                               .updatedAt = std::optional<QDateTime>(stamp)};
        if (advance.finished) {
          // next_date stays on the posted day: that is how a restore knows
          // the schedule ran out by posting.
          changes.deletedAt = std::optional<QDateTime>(stamp);
        } else if (advance.nextDate.has_value()) {
          changes.nextDate = *advance.nextDate;
        }
        schedules.update(tx.connection(), changes, kWherePostedSchedule, {SqlValue(schedule.id)});
      },
      StampedRows{.ids = {schedule.id}});
  return advance;
}

SchedulePostOutcome postScheduledOccurrenceOutcome(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                                   QDate day, const ScheduleAmountLoader& loader,
                                                   ScheduleBookingMode mode) {
  return tx.transaction([&](TransactionContext& inner) {
    const ScheduledTransaction schedule = getScheduledTransaction(db, inner, scheduleId);
    if (!isDue(schedule, day)) return SchedulePostOutcome::stale;
    const std::optional<QString> uid = occurrenceUidOf(schedule, day);
    const bool alreadyBooked = occurrenceRow(inner, uid).has_value();
    if (!alreadyBooked) {
      const ScheduleLinesRead lines = heldLinesCheck(db, inner, schedule);
      std::shared_ptr<ScheduleAmountSource> source;
      if (scheduleHasFormula(schedule)) {
        source = loader ? loader(inner, schedule) : loadScheduleAmountSource(db, inner, schedule);
      }
      const ScheduleWorkedOut worked = scheduleAmountOn(schedule, day, source.get());
      if (!worked.amount.has_value()) {
        if (mode == ScheduleBookingMode::launch) return SchedulePostOutcome::cannotWorkOut;
        throw ScheduleFormulaException(worked.fault.value_or(AmountExpressionFault::notCalculable),
                                       worked.faultDetail);
      }
      const Decimal& amount = *worked.amount;
      const bool sameCurrency = schedule.transferAccountId.has_value() &&
                                accountsShareCurrency(db, inner, schedule.accountId, *schedule.transferAccountId);
      const std::optional<Decimal> transferAmount = sameCurrency ? std::optional<Decimal>(amount.abs())
                                                                 : worked.transferAmount;
      if (mode == ScheduleBookingMode::launch) {
        const bool acrossCurrencies = schedule.transferAccountId.has_value() && !sameCurrency;
        if (amount.isZero() || (acrossCurrencies && transferAmount.has_value() && transferAmount->isZero())) {
          return SchedulePostOutcome::notPostedZero;
        }
      }
      const qint64 transactionId = addTransaction(
          db, inner,
          NewTransaction{.accountId = schedule.accountId,
                         .date = day,
                         .type = fromCode<TransactionType>(static_cast<int>(schedule.type)),
                         .amount = amount,
                         .payeeId = schedule.payeeId,
                         .categoryId = schedule.categoryId,
                         .number = schedule.number,
                         .comment = schedule.comment,
                         .state = TransactionState::uncleared,
                         .transferAccountId = schedule.transferAccountId,
                         .transferAmount = transferAmount},
          uid);
      if (!lines.lines.empty()) replaceSplits(db, inner, transactionId, lines.lines);
      if (!lines.tagIds.empty()) replaceTransactionTags(db, inner, transactionId, lines.tagIds);
    }
    moveScheduleOn(db, inner, schedule, day);
    return alreadyBooked ? SchedulePostOutcome::advancedOnly : SchedulePostOutcome::booked;
  });
}

QFuture<SchedulePostOutcome> postScheduledOccurrenceOutcome(AppDatabase& db, qint64 scheduleId, QDate day,
                                                            ScheduleAmountLoader loader, ScheduleBookingMode mode) {
  return db.transaction<SchedulePostOutcome>(
      [&db, scheduleId, day, loader = std::move(loader), mode](TransactionContext& tx) {
        return postScheduledOccurrenceOutcome(db, tx, scheduleId, day, loader, mode);
      });
}

bool postScheduledOccurrence(AppDatabase& db, TransactionContext& tx, qint64 scheduleId, QDate day) {
  return postScheduledOccurrenceOutcome(db, tx, scheduleId, day, {}, ScheduleBookingMode::press) ==
         SchedulePostOutcome::booked;
}

QFuture<bool> postScheduledOccurrence(AppDatabase& db, qint64 scheduleId, QDate day) {
  return db.transaction<bool>(
      [&db, scheduleId, day](TransactionContext& tx) { return postScheduledOccurrence(db, tx, scheduleId, day); });
}

std::optional<EnteredOccurrence> enterScheduledOccurrence(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                                          QDate day, const OccurrenceBooking& booking) {
  return tx.transaction([&](TransactionContext& inner) -> std::optional<EnteredOccurrence> {
    std::optional<ScheduledTransaction> schedule;
    try {
      schedule = getScheduledTransaction(db, inner, scheduleId);
    } catch (const ScheduledTransactionNotFound&) {
      throw ScheduleChangedException();
    }
    const std::optional<QString> uid = occurrenceUidOf(*schedule, day);
    const std::optional<OccurrenceRow> existing = occurrenceRow(inner, uid);
    if (existing.has_value() && existing->live) throw ScheduleAlreadyEnteredException();
    if (existing.has_value() || !isDue(*schedule, day)) throw ScheduleChangedException();
    (void)heldLinesCheck(db, inner, *schedule);
    const std::optional<qint64> transactionId = booking(inner, uid);
    if (!transactionId.has_value()) return std::nullopt;
    const ScheduleAdvance advance = moveScheduleOn(db, inner, *schedule, day);
    return EnteredOccurrence{*transactionId, advance.finished};
  });
}

QFuture<std::optional<EnteredOccurrence>> enterScheduledOccurrence(AppDatabase& db, qint64 scheduleId, QDate day,
                                                                   OccurrenceBooking booking) {
  return db.transaction<std::optional<EnteredOccurrence>>(
      [&db, scheduleId, day, booking = std::move(booking)](TransactionContext& tx) {
        return enterScheduledOccurrence(db, tx, scheduleId, day, booking);
      });
}

int skipScheduledOccurrences(AppDatabase& db, TransactionContext& tx, const std::vector<ScheduleSkipRequest>& requests) {
  return tx.transaction([&](TransactionContext& inner) {
    int skipped = 0;
    for (const ScheduleSkipRequest& request : requests) {
      QDate expected = request.expectedNext;
      for (int step = 0; step < request.steps; ++step) {
        const std::optional<QDate> next = skipScheduledOccurrence(db, inner, request.scheduleId, expected);
        if (!next.has_value()) break;
        expected = *next;
        ++skipped;
      }
    }
    return skipped;
  });
}

QFuture<int> skipScheduledOccurrences(AppDatabase& db, std::vector<ScheduleSkipRequest> requests) {
  return db.transaction<int>([&db, requests = std::move(requests)](TransactionContext& tx) {
    return skipScheduledOccurrences(db, tx, requests);
  });
}

std::optional<QDate> skipScheduledOccurrence(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                             QDate expectedNext) {
  return tx.transaction([&](TransactionContext& inner) -> std::optional<QDate> {
    std::optional<ScheduledTransaction> schedule;
    try {
      schedule = getScheduledTransaction(db, inner, scheduleId);
    } catch (const ScheduledTransactionNotFound&) {
      return std::nullopt;
    }
    if (!isDue(*schedule, expectedNext)) return std::nullopt;
    const ScheduleAdvance advance = advanceSchedule(schedule->anchorDate, schedule->endDate, frequencyOf(*schedule),
                                                    schedule->nextDate, schedule->remainingPayments);
    if (!advance.nextDate.has_value()) return std::nullopt;
    updateScheduledTransaction(db, inner, scheduleId, ScheduledTransactionsCompanion{.nextDate = *advance.nextDate});
    return advance.nextDate;
  });
}

QFuture<std::optional<QDate>> skipScheduledOccurrence(AppDatabase& db, qint64 scheduleId, QDate expectedNext) {
  return db.transaction<std::optional<QDate>>([&db, scheduleId, expectedNext](TransactionContext& tx) {
    return skipScheduledOccurrence(db, tx, scheduleId, expectedNext);
  });
}

}  // namespace pv
