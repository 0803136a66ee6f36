#include "reports/totals/allocation.h"

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/filtering/transaction_filter.h"

namespace pv {
namespace {

struct TransferLeg {
  qint64 source;
  std::optional<qint64> destination;
  Decimal outgoing;
  Decimal incoming;
  std::optional<qint64> categoryId;
  QDate date;
};

// Money out of the source when it is inside, money into the destination when
// that is inside; a transfer with both sides inside counts once.
void addTransferSides(const AllocSink& out, const TransferLeg& leg, BaseConverter& converter,
                      const TransferSides& sides) {
  const bool sourceInside = sides.inside(leg.source);
  if (sourceInside) {
    out(Alloc{std::nullopt, leg.categoryId, false, converter.toBase(leg.outgoing, leg.source), leg.date, true, true});
  }
  if (leg.destination && sides.inside(*leg.destination)) {
    out(Alloc{std::nullopt, leg.categoryId, true, converter.toBase(leg.incoming, *leg.destination), leg.date, true,
              !sourceInside});
  }
}

}  // namespace

void forEachAlloc(TransactionRows transactions, const SplitGroups& splits, BaseConverter& converter,
                  const TransferSides* sides, AllocSink out) {
  for (const LedgerTransaction& transaction : transactions) {
    const TransactionType type = transactionTypeOf(transaction);
    if (type == TransactionType::transfer) {
      if (!sides) continue;
      const Decimal outgoing = transaction.amount.abs();
      const Decimal incoming = transaction.transferAmount ? transaction.transferAmount->abs() : outgoing;
      addTransferSides(out,
                       TransferLeg{transaction.accountId, transaction.transferAccountId, outgoing, incoming,
                                   transaction.categoryId, transaction.date},
                       converter, *sides);
      continue;
    }
    const bool isIncome = type == TransactionType::deposit;
    const std::span<const LedgerSplit* const> lines = splits.linesOf(transaction.id);
    if (lines.empty()) {
      out(Alloc{transaction.payeeId, transaction.categoryId, isIncome,
                converter.toBase(transaction.amount.abs(), transaction.accountId), transaction.date, false, true});
      continue;
    }
    for (const LedgerSplit* line : lines) {
      if (!line->transferAccountId) {
        // The transaction reached the report only through another line's transfer.
        if (sides && !sides->inside(transaction.accountId)) continue;
        out(Alloc{transaction.payeeId, line->categoryId, isIncome,
                  converter.toBase(line->amount, transaction.accountId), transaction.date, false, true});
        continue;
      }
      if (!sides) continue;
      // A withdrawal line sends money to its account, a deposit line takes it
      // from there; a negative line runs the other way.
      const bool outOfTransactionAccount = isIncome == line->amount.isNegative();
      const qint64 own = transaction.accountId;
      const qint64 other = *line->transferAccountId;
      const Decimal amount = line->amount.abs();
      addTransferSides(out,
                       TransferLeg{outOfTransactionAccount ? own : other,
                                   outOfTransactionAccount ? std::optional<qint64>(other) : std::optional<qint64>(own),
                                   amount, amount, line->categoryId, transaction.date},
                       converter, *sides);
    }
  }
}

std::vector<Alloc> _allocate(TransactionRows transactions, const SplitGroups& splits, BaseConverter& converter,
                             const TransferSides* sides) {
  std::vector<Alloc> out;
  const auto keep = [&out](const Alloc& alloc) { out.push_back(alloc); };
  forEachAlloc(transactions, splits, converter, sides, keep);
  return out;
}

}  // namespace pv
