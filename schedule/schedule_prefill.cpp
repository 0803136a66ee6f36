#include "schedule/schedule_prefill.h"

#include <utility>

#include "core/schedule.h"
#include "database/access/transactions/transaction_reads.h"

namespace pv {

QDate firstMonthlyDateAfter(QDate day, const QDateTime& now) {
  const QList<QDate> next = nextOccurrences(FrequencyType::oneMonth, day, now.toLocalTime().date(), 1);
  return next.isEmpty() ? QDate() : next.front();
}

SchedulePrefill SchedulePrefill::fromRow(const HydratedTransaction& row, std::vector<SplitDraft> lines,
                                         std::set<qint64> tagIds, const QDateTime& now) {
  const Transaction& t = row.transaction;
  SchedulePrefill prefill;
  prefill.accountId = t.accountId;
  prefill.type = fromCode<TransactionType>(static_cast<int>(t.type));
  prefill.amount = t.amount.abs();
  prefill.date = firstMonthlyDateAfter(t.date, now);
  prefill.payeeName = row.payeeName;
  prefill.categoryName = row.categoryName;
  prefill.comment = t.comment;
  prefill.transferAccountId = t.transferAccountId;
  if (t.transferAmount.has_value()) prefill.transferAmount = t.transferAmount->abs();
  prefill.lines = std::move(lines);
  prefill.tagIds = std::move(tagIds);
  return prefill;
}

}  // namespace pv
