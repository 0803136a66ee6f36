#include "ledger/editing/transaction_prefill.h"

#include "database/access/schedules/schedule_amounts.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

TransactionPrefill TransactionPrefill::duplicateOf(const HydratedTransaction& hydrated) {
  const Transaction& row = hydrated.transaction;
  TransactionPrefill prefill;
  prefill.type = fromCode<TransactionType>(static_cast<int>(row.type));
  prefill.amount = row.amount.abs();
  prefill.payeeName = hydrated.payeeName;
  prefill.categoryName = hydrated.categoryName;
  prefill.comment = row.comment;
  prefill.transferAccountId = row.transferAccountId;
  if (row.transferAmount.has_value()) prefill.transferAmount = row.transferAmount->abs();
  prefill.lines = hydrated.lines;
  prefill.tagIds = hydrated.tagIds;
  return prefill;
}

TransactionPrefill TransactionPrefill::ofSchedule(const ScheduledTransaction& schedule, const QString& categoryName,
                                                  const QString& payeeName, std::vector<HydratedSplitLine> lines,
                                                  std::set<qint64> tagIds, const ScheduleWorkedOut& workedOut) {
  TransactionPrefill prefill;
  prefill.type = fromCode<TransactionType>(static_cast<int>(schedule.type));
  prefill.amount = workedOut.amount.value_or(Decimal()).abs();
  prefill.payeeName = payeeName;
  prefill.categoryName = categoryName;
  prefill.comment = schedule.comment;
  prefill.transferAccountId = schedule.transferAccountId;
  if (workedOut.transferAmount.has_value()) prefill.transferAmount = workedOut.transferAmount->abs();
  prefill.lines = std::move(lines);
  prefill.tagIds = std::move(tagIds);
  prefill.date = schedule.nextDate;
  prefill.number = schedule.number;
  return prefill;
}

}  // namespace pv
