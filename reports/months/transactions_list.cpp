#include "reports/months/transactions_list.h"

#include <algorithm>

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/filtering/name_lookup.h"

namespace pv {
namespace {

class ListBuilder {
 public:
  ListBuilder(const NameTable& accountNames, const NameTable& categoryNames, const NameTable& payeeNames,
              const TransferLabel& from, const TransferLabel& to)
      : accounts_(accountNames), categories_(categoryNames), payees_(payeeNames), from_(from), to_(to) {}

  // One side of a transfer: money out of `account` towards `other`, or into it.
  void side(const Transaction& t, qint64 account, std::optional<qint64> other, bool outgoing, const Decimal& amount,
            const QString& category) {
    const TransferLabel& label = outgoing ? to_ : from_;
    const QString otherName = internal::nameIn(accounts_, other);
    TxnRow row{t.id, t.date, internal::nameIn(accounts_, account), label ? label(otherName).trimmed() : QString(),
               category, {}, {}, account};
    (outgoing ? row.withdrawal : row.deposit) = amount;
    rows_.push_back(std::move(row));
  }

  // A split line as stored, signed, on the transaction's account.
  void line(const Transaction& t, bool isDeposit, const TransactionSplit& line) {
    TxnRow row{t.id, t.date, internal::nameIn(accounts_, t.accountId), internal::nameIn(payees_, t.payeeId),
               internal::nameIn(categories_, line.categoryId), {}, {}, t.accountId};
    (isDeposit ? row.deposit : row.withdrawal) = line.amount;
    rows_.push_back(std::move(row));
  }

  void whole(const Transaction& t, bool isDeposit, bool isSplit) {
    TxnRow row{t.id,
               t.date,
               internal::nameIn(accounts_, t.accountId),
               internal::nameIn(payees_, t.payeeId),
               isSplit ? QStringLiteral("Split") : internal::nameIn(categories_, t.categoryId),
               {},
               {},
               t.accountId};
    const bool ownMissing = !accounts_.contains(t.accountId);
    if (transactionTypeOf(t) == TransactionType::transfer && ownMissing && t.transferAccountId &&
        accounts_.contains(*t.transferAccountId)) {
      // Listed without sides while only the receiving account is known.
      row.account = internal::nameIn(accounts_, t.transferAccountId);
      row.accountId = *t.transferAccountId;
      row.deposit = (t.transferAmount ? *t.transferAmount : t.amount).abs();
    } else {
      (isDeposit ? row.deposit : row.withdrawal) = t.amount.abs();
    }
    rows_.push_back(std::move(row));
  }

  void reserve(std::size_t rows) { rows_.reserve(rows); }
  [[nodiscard]] std::vector<TxnRow> take() { return std::move(rows_); }

 private:
  const NameTable& accounts_;
  const NameTable& categories_;
  const NameTable& payees_;
  const TransferLabel& from_;
  const TransferLabel& to_;
  std::vector<TxnRow> rows_;
};

bool hasTransferLine(std::span<const TransactionSplit* const> lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const TransactionSplit* line) { return line->transferAccountId.has_value(); });
}

bool among(std::span<const TransactionSplit* const> lines, qint64 lineId) {
  return std::any_of(lines.begin(), lines.end(), [&](const TransactionSplit* line) { return line->id == lineId; });
}

}  // namespace

std::vector<TxnRow> transactionsList(TransactionRows transactions, const NameTable& accountNames,
                                     const NameTable& categoryNames, const NameTable& payeeNames,
                                     const std::optional<SplitGroups>& splitLinesByTransaction,
                                     const SplitGroups& allSplits,
                                     const std::unordered_set<qint64>& splitTransactionIds,
                                     const TransferLabel& transferFromLabel, const TransferLabel& transferToLabel,
                                     const std::optional<TransferSides>& sides) {
  ListBuilder list(accountNames, categoryNames, payeeNames, transferFromLabel, transferToLabel);
  list.reserve(transactions.size());  // a row each, but for transfer sides and split lines
  const bool categoriesFilterOn = splitLinesByTransaction.has_value();
  for (const Transaction& t : transactions) {
    const TransactionType type = transactionTypeOf(t);
    const bool isDeposit = type == TransactionType::deposit;
    if (type == TransactionType::transfer && sides) {
      const QString category = internal::nameIn(categoryNames, t.categoryId);
      if (sides->inside(t.accountId)) list.side(t, t.accountId, t.transferAccountId, true, t.amount.abs(), category);
      if (sides->inside(t.transferAccountId)) {
        list.side(t, *t.transferAccountId, t.accountId, false, (t.transferAmount ? *t.transferAmount : t.amount).abs(),
                  category);
      }
      continue;
    }
    const std::span<const TransactionSplit* const> lines = allSplits.linesOf(t.id);
    if (sides && hasTransferLine(lines)) {
      const std::span<const TransactionSplit* const> kept =
          categoriesFilterOn ? splitLinesByTransaction->linesOf(t.id) : std::span<const TransactionSplit* const>{};
      for (const TransactionSplit* line : lines) {
        if (!line->transferAccountId) {
          if (!sides->inside(t.accountId)) continue;
          if (categoriesFilterOn && !among(kept, line->id)) continue;
          list.line(t, isDeposit, *line);
          continue;
        }
        if (categoriesFilterOn) continue;
        // A withdrawal line sends money to its account, a deposit line takes
        // it from there; a negative amount runs the other way.
        const bool outOfOwn = isDeposit == line->amount.isNegative();
        const qint64 source = outOfOwn ? t.accountId : *line->transferAccountId;
        const qint64 destination = outOfOwn ? *line->transferAccountId : t.accountId;
        const Decimal amount = line->amount.abs();
        const QString category = internal::nameIn(categoryNames, line->categoryId);
        if (sides->inside(source)) list.side(t, source, destination, true, amount, category);
        if (sides->inside(destination)) list.side(t, destination, source, false, amount, category);
      }
      continue;
    }
    if (categoriesFilterOn && type != TransactionType::transfer) {
      const std::span<const TransactionSplit* const> kept = splitLinesByTransaction->linesOf(t.id);
      if (!kept.empty()) {
        for (const TransactionSplit* line : kept) list.line(t, isDeposit, *line);
        continue;
      }
    }
    list.whole(t, isDeposit, splitTransactionIds.contains(t.id));
  }
  return list.take();
}

}  // namespace pv
