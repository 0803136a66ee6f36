// Turning a schedule's due occurrence into a ledger transaction and moving
// the schedule on: posting from the schedule's own figures, entering what the
// user confirmed, and skipping occurrences. The transaction of an occurrence
// has a uid derived from the schedule's uid and the day, so that the same
// occurrence posted twice, or on two devices, is one transaction. Each
// operation runs in one database transaction: a refusal or failure writes
// nothing. Two forms each: over the caller's transaction, and one that opens
// its own and returns a future.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/amount_expression.h"
#include "core/schedule.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/engine/state_error.h"

namespace pv {

class AppDatabase;
class ScheduleAmountSource;
class TransactionContext;
struct ScheduledTransaction;

// derivedUid("sched", {schedule uid, day as yyyy-MM-dd}).
[[nodiscard]] QString occurrenceTransactionUid(const QString& scheduleUid, QDate day);

enum class ScheduleBookingMode { launch, press };

enum class SchedulePostOutcome { booked, advancedOnly, stale, cannotWorkOut, notPostedZero };
// "SchedulePostOutcome." and the value's name.
[[nodiscard]] QString toString(SchedulePostOutcome outcome);

struct EnteredOccurrence {
  qint64 transactionId = 0;
  bool ended = false;  // the schedule ended with this occurrence

  friend bool operator==(const EnteredOccurrence&, const EnteredOccurrence&) = default;
};

struct ScheduleSkipRequest {
  QDate expectedNext{};
  qint64 scheduleId = 0;
  int steps = 1;
};

// The schedule's split lines or tags cannot be posted as they are.
class ScheduleLinesHeldException : public StateError {
 public:
  explicit ScheduleLinesHeldException(ScheduleLinesIssue issue);
  [[nodiscard]] ScheduleLinesIssue issue() const noexcept { return issue_; }

 private:
  ScheduleLinesIssue issue_;
};

// The schedule's formula could not be worked out ("Post now").
class ScheduleFormulaException : public StateError {
 public:
  ScheduleFormulaException(AmountExpressionFault fault, std::optional<QString> detail);
  [[nodiscard]] AmountExpressionFault fault() const noexcept { return fault_; }
  [[nodiscard]] const std::optional<QString>& detail() const noexcept { return detail_; }

 private:
  AmountExpressionFault fault_;
  std::optional<QString> detail_;
};

// The occurrence's transaction is already in the ledger.
class ScheduleAlreadyEnteredException : public StateError {
 public:
  ScheduleAlreadyEnteredException();
};

// The schedule is gone, deleted, or no longer due on that day.
class ScheduleChangedException : public StateError {
 public:
  ScheduleChangedException();
};

// Gives, inside the posting's transaction, the source that works out a
// schedule's formula; called only for schedules with a formula. A caller
// that posts many schedules can hand out one source for all of them.
using ScheduleAmountLoader =
    std::function<std::shared_ptr<ScheduleAmountSource>(TransactionContext&, const ScheduledTransaction&)>;

// Saves the entered transaction with the given uid (none for a schedule
// without uid) inside the entering's transaction; its id, or none when the
// save was refused.
using OccurrenceBooking = std::function<std::optional<qint64>(TransactionContext&, const std::optional<QString>&)>;

// Records the posted day and the remaining count and sets next_date to the
// following occurrence, or, when the schedule ends, soft-deletes it with
// next_date left on the posted day. One stamped write.
ScheduleAdvance moveScheduleOn(AppDatabase& db, TransactionContext& tx, const ScheduledTransaction& schedule,
                               QDate postedDay);

// ScheduledTransactionNotFound for an unknown id. Without a loader, a
// formula is worked out by loadScheduleAmountSource.
SchedulePostOutcome postScheduledOccurrenceOutcome(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                                   QDate day, const ScheduleAmountLoader& loader,
                                                   ScheduleBookingMode mode);
QFuture<SchedulePostOutcome> postScheduledOccurrenceOutcome(AppDatabase& db, qint64 scheduleId, QDate day,
                                                            ScheduleAmountLoader loader, ScheduleBookingMode mode);

// Posting in press mode: true when booked.
bool postScheduledOccurrence(AppDatabase& db, TransactionContext& tx, qint64 scheduleId, QDate day);
QFuture<bool> postScheduledOccurrence(AppDatabase& db, qint64 scheduleId, QDate day);

// None when the booking gave none; then the schedule stays due.
std::optional<EnteredOccurrence> enterScheduledOccurrence(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                                          QDate day, const OccurrenceBooking& booking);
QFuture<std::optional<EnteredOccurrence>> enterScheduledOccurrence(AppDatabase& db, qint64 scheduleId, QDate day,
                                                                   OccurrenceBooking booking);

// The number of single skips made; a request stops at its first miss.
int skipScheduledOccurrences(AppDatabase& db, TransactionContext& tx, const std::vector<ScheduleSkipRequest>& requests);
QFuture<int> skipScheduledOccurrences(AppDatabase& db, std::vector<ScheduleSkipRequest> requests);

// The new next date, or none when the schedule is not due on `expectedNext`
// (or gone, or deleted) or has no following occurrence. Moves next_date
// only: never ends or deletes the schedule.
std::optional<QDate> skipScheduledOccurrence(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                             QDate expectedNext);
QFuture<std::optional<QDate>> skipScheduledOccurrence(AppDatabase& db, qint64 scheduleId, QDate expectedNext);

}  // namespace pv
