#include "schedule/catch_up_posting.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

#include "core/enums.h"
#include "core/schedule.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {
namespace {

std::string demangled(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : type.name();
  std::free(name);  // NOLINT: allocated by the demangler
  return result;
}

// "pv::(anonymous namespace)::Thing<int>" gives "Thing<int>".
std::string withoutNamespaces(const std::string& name) {
  const std::size_t templateStart = name.find('<');
  const std::size_t lastColons = name.rfind("::", templateStart);
  return lastColons == std::string::npos ? name : name.substr(lastColons + 2);
}

// A live account of that id.
bool accountIsLive(TransactionContext& tx, qint64 accountId) {
  Statement select = tx.connection().prepare(R"(SELECT "deleted_at" IS NULL FROM "accounts" WHERE "id" = ?)");
  select.bind(1, accountId);
  return select.step() && select.row().integer(0) != 0;
}

bool accountsAreLive(TransactionContext& tx, const ScheduledTransaction& schedule) {
  if (!accountIsLive(tx, schedule.accountId)) return false;
  return !schedule.transferAccountId.has_value() || accountIsLive(tx, *schedule.transferAccountId);
}

bool linesCanPost(AppDatabase& db, TransactionContext& tx, const ScheduledTransaction& schedule) {
  if (!schedule.children.has_value() || schedule.children->isEmpty()) return true;
  const ScheduleLinesRead lines = readScheduleLines(db, tx, schedule);
  if (lines.issue.has_value()) return false;
  return std::all_of(lines.lines.begin(), lines.lines.end(), [&tx](const SplitDraft& line) {
    return !line.transferAccountId.has_value() || accountIsLive(tx, *line.transferAccountId);
  });
}

}  // namespace

CatchUpPaymentFailed::CatchUpPaymentFailed(qint64 scheduleId, QString failure)
    : Error("CatchUpPaymentFailed(" + failure.toStdString() + ")"), scheduleId_(scheduleId), failure_(std::move(failure)) {}

QString failureTypeName(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown");
  try {
    std::rethrow_exception(error);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return QStringLiteral("unknown");
    return QString::fromStdString(withoutNamespaces(demangled(*type)));
  }
}

std::vector<ScheduledTransaction> postableByLedger(AppDatabase& db, TransactionContext& tx,
                                                   const std::vector<ScheduledTransaction>& automatic) {
  std::vector<ScheduledTransaction> kept;
  for (const ScheduledTransaction& schedule : automatic) {
    if (!accountsAreLive(tx, schedule)) continue;
    if (scheduleBooksNothing(db, tx, schedule)) continue;
    if (!linesCanPost(db, tx, schedule)) continue;
    kept.push_back(schedule);
  }
  return kept;
}

std::vector<CatchUpOccurrence> catchUpOccurrences(const std::vector<ScheduledTransaction>& postable, QDate today,
                                                  int limit) {
  std::vector<CatchUpOccurrence> occurrences;
  for (const ScheduledTransaction& schedule : postable) {
    const auto frequency = fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode));
    const QList<QDate> dates =
        scheduledPostingDates(schedule.anchorDate, frequency, schedule.nextDate, today,
                              PostingLimits{.remainingPayments = schedule.remainingPayments,
                                            .endDate = schedule.endDate,
                                            .limit = limit});
    for (const QDate& date : dates) occurrences.push_back(CatchUpOccurrence{schedule.id, date});
  }
  std::stable_sort(occurrences.begin(), occurrences.end(), [](const CatchUpOccurrence& a, const CatchUpOccurrence& b) {
    return a.date != b.date ? a.date < b.date : a.scheduleId < b.scheduleId;
  });
  return occurrences;
}

CatchUpAttempt postCatchUpAttempt(AppDatabase& db, TransactionContext& tx,
                                  const std::vector<CatchUpOccurrence>& occurrences, const QDateTime& now) {
  const AmountFunctionClock clock = [now] { return now; };
  // A fresh context for every post: a balance formula sees what this
  // attempt has booked before it.
  const ScheduleAmountLoader loader = [&db, &clock](TransactionContext& inner, const ScheduledTransaction& schedule) {
    return loadScheduleAmountSource(db, inner, schedule, clock);
  };
  CatchUpAttempt attempt;
  std::set<qint64> stopped;
  for (const CatchUpOccurrence& occurrence : occurrences) {
    if (stopped.contains(occurrence.scheduleId)) continue;
    try {
      switch (postScheduledOccurrenceOutcome(db, tx, occurrence.scheduleId, occurrence.date, loader,
                                             ScheduleBookingMode::launch)) {
        case SchedulePostOutcome::booked:
          ++attempt.booked;
          break;
        case SchedulePostOutcome::notPostedZero:
          stopped.insert(occurrence.scheduleId);
          attempt.notPosted.push_back(ScheduleNotPosted{.scheduleId = occurrence.scheduleId,
                                                        .date = occurrence.date,
                                                        .reason = ScheduleNotPostedReason::comesToZero});
          break;
        case SchedulePostOutcome::cannotWorkOut: {
          stopped.insert(occurrence.scheduleId);
          const ScheduledTransaction schedule = getScheduledTransaction(db, tx, occurrence.scheduleId);
          const std::shared_ptr<ScheduleAmountSource> source = loadScheduleAmountSource(db, tx, schedule, clock);
          const ScheduleWorkedOut worked = scheduleAmountOn(schedule, occurrence.date, source.get());
          attempt.notPosted.push_back(ScheduleNotPosted{.scheduleId = occurrence.scheduleId,
                                                        .date = occurrence.date,
                                                        .reason = ScheduleNotPostedReason::cannotWorkOut,
                                                        .fault = worked.fault,
                                                        .faultDetail = worked.faultDetail});
          break;
        }
        case SchedulePostOutcome::stale:
        case SchedulePostOutcome::advancedOnly:
          break;
      }
    } catch (...) {
      throw CatchUpPaymentFailed(occurrence.scheduleId, failureTypeName(std::current_exception()));
    }
  }
  return attempt;
}

}  // namespace pv
