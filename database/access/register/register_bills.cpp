#include "database/access/register/register_bills.h"

#include <QList>

#include <algorithm>
#include <tuple>
#include <variant>

#include "core/enums.h"
#include "core/schedule.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/schema/schedule_children.h"
#include "database/schema/wire_children.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

namespace {

constexpr int kMostDates = 5000;

struct IncomingLine {
  Decimal amount;
  QString comment;
  int index = 0;  // 1-based among the schedule's lines
};

// Read leniently: an unreadable text gives no lines, an unreadable amount 0.
std::vector<WireLine> linesOf(const ScheduledTransaction& schedule) {
  std::optional<WireChildren> read = decodeScheduleChildren(schedule.children);
  if (!read || !read->s) return {};
  return std::move(*read->s);
}

Decimal magnitude(const Decimal& value) { return value.isNegative() ? Decimal() - value : value; }

}  // namespace

QDate futureBillsHorizon(const QDateTime& now, int months) {
  const QDate today = now.toLocalTime().date();
  const int k = today.month() + months - 1;
  const QDate first(today.year() + k / 12, k % 12 + 1, 1);
  return first.addDays(std::min(today.day(), first.daysInMonth()) - 1);
}

std::vector<BillOccurrence> billOccurrences(qint64 accountId, int months,
                                            const std::vector<ScheduledTransaction>& schedules,
                                            ScheduleAmountSource* source, const QDateTime& now,
                                            const BillOccurrenceOptions& options) {
  std::vector<BillOccurrence> out;
  if (months < 1) return out;
  const QDate horizon = futureBillsHorizon(now, months);
  for (const ScheduledTransaction& schedule : schedules) {
    if (schedule.deletedAt) continue;
    const TransactionType type = fromCode<TransactionType>(static_cast<int>(schedule.type));
    const FrequencyType frequency = fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode));
    const bool transfer = type == TransactionType::transfer;
    const bool own = schedule.accountId == accountId;
    const bool incoming = transfer && schedule.transferAccountId == accountId && !own;
    const std::vector<WireLine> lines = linesOf(schedule);
    std::vector<IncomingLine> arriving;
    if (!own && !incoming) {
      for (std::size_t p = 0; p < lines.size(); ++p) {
        const WireLine& line = lines[p];
        if (!line.x) continue;
        const auto found = options.accountIdByUid.constFind(*line.x);
        if (found == options.accountIdByUid.constEnd() || *found != accountId) continue;
        arriving.push_back({magnitude(Decimal::parse(line.a).value_or(Decimal())), line.c, static_cast<int>(p) + 1});
      }
      if (arriving.empty()) continue;
    }
    const QList<QDate> dates =
        scheduledPostingDates(schedule.anchorDate, frequency, schedule.nextDate, horizon,
                              {.remainingPayments = schedule.remainingPayments, .endDate = schedule.endDate,
                               .limit = kMostDates});
    for (const QDate& day : dates) {
      if (options.before && day >= *options.before) break;
      for (const IncomingLine& line : arriving) {
        BillOccurrence bill;
        bill.scheduleId = schedule.id;
        bill.date = day;
        bill.deposit = line.amount;
        bill.isTransfer = true;
        bill.incoming = true;
        bill.otherAccountId = schedule.accountId;
        bill.comment = line.comment;
        bill.lineIndex = line.index;
        out.push_back(std::move(bill));
      }
      if (!own && !incoming) continue;
      const ScheduleWorkedOut worked = scheduleAmountOn(schedule, day, source);
      const bool workedOut = worked.amount.has_value();
      Decimal value;
      if (workedOut) value = magnitude(incoming && worked.transferAmount ? *worked.transferAmount : *worked.amount);
      BillOccurrence bill;
      bill.scheduleId = schedule.id;
      bill.date = day;
      if (type == TransactionType::deposit || incoming) {
        bill.deposit = value;
      } else {
        bill.withdrawal = value;
      }
      bill.isTransfer = transfer;
      bill.incoming = incoming;
      if (incoming) {
        bill.otherAccountId = schedule.accountId;
      } else if (transfer) {
        bill.otherAccountId = schedule.transferAccountId;
      }
      if (!transfer) bill.payeeId = schedule.payeeId;
      bill.categoryId = schedule.categoryId;
      bill.comment = schedule.comment;
      bill.notWorkedOut = !workedOut;
      bill.isSplit = own && !lines.empty();
      out.push_back(std::move(bill));
    }
  }
  std::sort(out.begin(), out.end(), [](const BillOccurrence& a, const BillOccurrence& b) {
    return std::tie(a.date, a.scheduleId, a.lineIndex) < std::tie(b.date, b.scheduleId, b.lineIndex);
  });
  return out;
}

int dueScheduleCount(const std::vector<ScheduledTransaction>& schedules, const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  return static_cast<int>(std::count_if(schedules.begin(), schedules.end(),
                                        [today](const ScheduledTransaction& s) { return s.nextDate <= today; }));
}

}  // namespace pv
