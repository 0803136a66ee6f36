// The database side of the catch-up: which of the due schedules it may post,
// the occurrences they owe, and one attempt at posting them inside the
// caller's transaction. Worker thread only, except the pure functions.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <exception>
#include <vector>

#include "core/error.h"
#include "schedule/schedule_catch_up.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct ScheduledTransaction;

struct CatchUpOccurrence {
  qint64 scheduleId = 0;
  QDate date;
  friend bool operator==(const CatchUpOccurrence&, const CatchUpOccurrence&) = default;
};

struct CatchUpAttempt {
  int booked = 0;
  std::vector<ScheduleNotPosted> notPosted{};
};

// Posting one schedule failed: ends the attempt's transaction, which rolls
// back. Carries the failure's type name only.
class CatchUpPaymentFailed : public Error {
 public:
  CatchUpPaymentFailed(qint64 scheduleId, QString failure);
  [[nodiscard]] qint64 scheduleId() const noexcept { return scheduleId_; }
  [[nodiscard]] const QString& failure() const noexcept { return failure_; }

 private:
  qint64 scheduleId_;
  QString failure_;
};

// The type name of a thrown value without its namespaces
// ("ScheduleLinesHeldException"); never its message. "unknown" for none.
[[nodiscard]] QString failureTypeName(const std::exception_ptr& error);

// Of the automatic schedules, those whose accounts are live, that book
// something and whose split lines can be posted, in the given order.
[[nodiscard]] std::vector<ScheduledTransaction> postableByLedger(AppDatabase& db, TransactionContext& tx,
                                                                 const std::vector<ScheduledTransaction>& automatic);

// Every schedule's occurrences from its next date up to `today` (at most
// `limit` each, within its remaining payments and end date), by date, then
// schedule id.
[[nodiscard]] std::vector<CatchUpOccurrence> catchUpOccurrences(const std::vector<ScheduledTransaction>& postable,
                                                                QDate today, int limit);

// Posts the occurrences in order in launch mode, a fresh formula context for
// each formula post, its clock at `now`. A schedule that comes to zero or
// cannot be worked out is stopped and reported; any failure while posting
// throws CatchUpPaymentFailed.
[[nodiscard]] CatchUpAttempt postCatchUpAttempt(AppDatabase& db, TransactionContext& tx,
                                                const std::vector<CatchUpOccurrence>& occurrences,
                                                const QDateTime& now);

}  // namespace pv
