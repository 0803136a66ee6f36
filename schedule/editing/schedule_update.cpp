#include "schedule/editing/schedule_update.h"

#include <utility>
#include <vector>

#include "app/text/app_localizations.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedules.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

std::optional<ScheduleUpdateAsk> scheduleUpdateAsk(const ScheduledTransaction& before,
                                                   const OccurrenceChange& entered) {
  if (entered.finished || scheduleHasFormula(before)) return std::nullopt;
  if (entered.type != fromCode<TransactionType>(static_cast<int>(before.type))) return std::nullopt;
  const bool transfer = entered.type == TransactionType::transfer;
  const Decimal own = scheduleAmountOn(before, before.nextDate, nullptr).amount.value_or(Decimal()).abs();
  bool amountChanged = entered.amount != own;
  if (!amountChanged && transfer) {
    const Decimal received = entered.transferAmount.value_or(entered.amount);
    amountChanged = received != before.transferAmount.value_or(before.amount).abs();
  }
  const bool accountChanged = transfer && entered.transferAccountId != before.transferAccountId;
  if (amountChanged && accountChanged) return ScheduleUpdateAsk::both;
  if (amountChanged) return ScheduleUpdateAsk::amount;
  if (accountChanged) return ScheduleUpdateAsk::account;
  return std::nullopt;
}

QString scheduleUpdateQuestion(const AppLocalizations& catalogue, ScheduleUpdateAsk ask) {
  switch (ask) {
    case ScheduleUpdateAsk::amount:
      return catalogue.scheduleEnterQuestion(QStringLiteral("amount"));
    case ScheduleUpdateAsk::account:
      return catalogue.scheduleEnterQuestion(QStringLiteral("account"));
    case ScheduleUpdateAsk::both:
      break;
  }
  return catalogue.scheduleEnterQuestion(QStringLiteral("both"));
}

QFuture<void> updateScheduleFrom(AppDatabase& db, const ScheduledTransaction& schedule, ScheduleUpdateAsk ask,
                                 const OccurrenceChange& entered) {
  const bool amounts = ask != ScheduleUpdateAsk::account;
  const bool account = ask != ScheduleUpdateAsk::amount;
  const bool transfer = entered.type == TransactionType::transfer;
  ScheduledTransactionsCompanion changes;
  if (amounts) changes.amount = entered.amount;
  if (amounts && transfer) changes.transferAmount = std::optional<Decimal>(entered.transferAmount.value_or(entered.amount));
  if (account && transfer) changes.transferAccountId = entered.transferAccountId;
  return db.transaction<void>([&db, id = schedule.id, children = schedule.children, lines = entered.lines,
                               changes = std::move(changes)](TransactionContext& tx) mutable {
    changes.children = childrenWithLines(db, tx, children, lines);
    updateScheduledTransaction(db, tx, id, changes);
  });
}

}  // namespace pv
