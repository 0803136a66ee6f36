#include "reports/months/transactions_list.h"

#include <algorithm>
#include <utility>

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/filtering/name_lookup.h"

namespace pv {
namespace {

// Makes each row and hands it on.
class ListBuilder {
 public:
  ListBuilder(const NameTable& accountNames, const NameTable& categoryNames, const NameTable& payeeNames,
              const TransferLabel& from, const TransferLabel& to, const TxnRowSink& sink)
      : accounts_(accountNames), categories_(categoryNames), payees_(payeeNames), from_(from), to_(to), sink_(sink) {}

  // One side of a transfer: money out of `account` towards `other`, or into it.
  void side(const LedgerTransaction& t, qint64 account, std::optional<qint64> other, bool outgoing,
            const Decimal& amount, std::optional<qint64> categoryId) {
    const TransferLabel& label = outgoing ? to_ : from_;
    const QString otherName = accounts_.nameOf(other);
    TxnRow row{t.id,
               t.date,
               accounts_.nameOf(account),
               label ? label(otherName).trimmed() : QString(),
               categories_.nameOf(categoryId),
               {},
               {},
               account};
    (outgoing ? row.withdrawal : row.deposit) = amount;
    sink_(row);
  }

  // A split line as stored, signed, on the transaction's account.
  void line(const LedgerTransaction& t, bool isDeposit, const LedgerSplit& line) {
    TxnRow row{t.id, t.date, accounts_.nameOf(t.accountId), payees_.nameOf(t.payeeId),
               categories_.nameOf(line.categoryId), {}, {}, t.accountId};
    (isDeposit ? row.deposit : row.withdrawal) = line.amount;
    sink_(row);
  }

  void whole(const LedgerTransaction& t, bool isDeposit, bool isSplit) {
    TxnRow row{t.id,
               t.date,
               accounts_.nameOf(t.accountId),
               payees_.nameOf(t.payeeId),
               isSplit ? QStringLiteral("Split") : categories_.nameOf(t.categoryId),
               {},
               {},
               t.accountId};
    const bool ownMissing = !accounts_.contains(t.accountId);
    if (transactionTypeOf(t) == TransactionType::transfer && ownMissing && t.transferAccountId &&
        accounts_.contains(*t.transferAccountId)) {
      // Listed without sides while only the receiving account is known.
      row.account = accounts_.nameOf(t.transferAccountId);
      row.accountId = *t.transferAccountId;
      row.deposit = (t.transferAmount ? *t.transferAmount : t.amount).abs();
    } else {
      (isDeposit ? row.deposit : row.withdrawal) = t.amount.abs();
    }
    sink_(row);
  }

 private:
  internal::DenseNames accounts_;
  internal::DenseNames categories_;
  internal::DenseNames payees_;
  const TransferLabel& from_;
  const TransferLabel& to_;
  const TxnRowSink& sink_;
};

// Counts the rows a ListBuilder would make.
class RowCounter {
 public:
  void side(const LedgerTransaction&, qint64, std::optional<qint64>, bool, const Decimal&, std::optional<qint64>) {
    ++rows_;
  }
  void line(const LedgerTransaction&, bool, const LedgerSplit&) { ++rows_; }
  void whole(const LedgerTransaction&, bool, bool) { ++rows_; }
  [[nodiscard]] std::size_t rows() const { return rows_; }

 private:
  std::size_t rows_ = 0;
};

bool hasTransferLine(std::span<const LedgerSplit* const> lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const LedgerSplit* line) { return line->transferAccountId.has_value(); });
}

bool among(std::span<const LedgerSplit* const> lines, qint64 lineId) {
  return std::any_of(lines.begin(), lines.end(), [&](const LedgerSplit* line) { return line->id == lineId; });
}

// The rows in order, made by `list`: a ListBuilder or a RowCounter.
template <class List>
void walkRows(TransactionRows transactions, const std::optional<SplitGroups>& splitLinesByTransaction,
              const SplitGroups& allSplits, const std::unordered_set<qint64>* splitTransactionIds,
              const std::optional<TransferSides>& sides, List& list) {
  const bool categoriesFilterOn = splitLinesByTransaction.has_value();
  for (const LedgerTransaction& t : transactions) {
    const TransactionType type = transactionTypeOf(t);
    const bool isDeposit = type == TransactionType::deposit;
    if (type == TransactionType::transfer && sides) {
      if (sides->inside(t.accountId)) {
        list.side(t, t.accountId, t.transferAccountId, true, t.amount.abs(), t.categoryId);
      }
      if (sides->inside(t.transferAccountId)) {
        list.side(t, *t.transferAccountId, t.accountId, false, (t.transferAmount ? *t.transferAmount : t.amount).abs(),
                  t.categoryId);
      }
      continue;
    }
    const std::span<const LedgerSplit* const> lines = allSplits.linesOf(t.id);
    if (sides && hasTransferLine(lines)) {
      const std::span<const LedgerSplit* const> kept =
          categoriesFilterOn ? splitLinesByTransaction->linesOf(t.id) : std::span<const LedgerSplit* const>{};
      for (const LedgerSplit* line : lines) {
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
        if (sides->inside(source)) list.side(t, source, destination, true, amount, line->categoryId);
        if (sides->inside(destination)) list.side(t, destination, source, false, amount, line->categoryId);
      }
      continue;
    }
    if (categoriesFilterOn && type != TransactionType::transfer) {
      const std::span<const LedgerSplit* const> kept = splitLinesByTransaction->linesOf(t.id);
      if (!kept.empty()) {
        for (const LedgerSplit* line : kept) list.line(t, isDeposit, *line);
        continue;
      }
    }
    // Without the ids, those of the lines stand for them.
    list.whole(t, isDeposit, splitTransactionIds != nullptr ? splitTransactionIds->contains(t.id) : !lines.empty());
  }
}

}  // namespace

std::vector<TxnRow> transactionsList(TransactionRows transactions, const NameTable& accountNames,
                                     const NameTable& categoryNames, const NameTable& payeeNames,
                                     const std::optional<SplitGroups>& splitLinesByTransaction,
                                     const SplitGroups& allSplits,
                                     const std::unordered_set<qint64>& splitTransactionIds,
                                     const TransferLabel& transferFromLabel, const TransferLabel& transferToLabel,
                                     const std::optional<TransferSides>& sides) {
  RowCounter counter;
  walkRows(transactions, splitLinesByTransaction, allSplits, &splitTransactionIds, sides, counter);
  std::vector<TxnRow> rows;
  rows.reserve(counter.rows());
  const auto keep = [&rows](TxnRow& row) { rows.push_back(std::move(row)); };
  const TxnRowSink sink(keep);
  ListBuilder list(accountNames, categoryNames, payeeNames, transferFromLabel, transferToLabel, sink);
  walkRows(transactions, splitLinesByTransaction, allSplits, &splitTransactionIds, sides, list);
  return rows;
}

std::size_t transactionsListSize(TransactionRows transactions,
                                 const std::optional<SplitGroups>& splitLinesByTransaction,
                                 const SplitGroups& allSplits, const std::optional<TransferSides>& sides) {
  RowCounter counter;
  walkRows(transactions, splitLinesByTransaction, allSplits, nullptr, sides, counter);
  return counter.rows();
}

void forEachTransactionRow(TransactionRows transactions, const NameTable& accountNames, const NameTable& categoryNames,
                           const NameTable& payeeNames, const std::optional<SplitGroups>& splitLinesByTransaction,
                           const SplitGroups& allSplits, const TransferLabel& transferFromLabel,
                           const TransferLabel& transferToLabel, const std::optional<TransferSides>& sides,
                           TxnRowSink sink) {
  ListBuilder list(accountNames, categoryNames, payeeNames, transferFromLabel, transferToLabel, sink);
  walkRows(transactions, splitLinesByTransaction, allSplits, nullptr, sides, list);
}

}  // namespace pv
