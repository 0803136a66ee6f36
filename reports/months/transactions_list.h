// The rows of the transactions report: one per transaction, per split line
// where lines are shown apart, and per side for transfers inside the report.
// Amounts stay in each account's own currency. Pure; any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/decimal.h"
#include "reports/filtering/filtered_report_view.h"

namespace pv {

struct TxnRow {
  qint64 transactionId = 0;
  QDate date;
  QString account;   // "" when the name table lacks it
  QString payee;     // or the transfer text of a side
  QString category;  // "Split" for a split transaction shown whole
  Decimal withdrawal;
  Decimal deposit;
  qint64 accountId = 0;

  friend bool operator==(const TxnRow&, const TxnRow&) = default;
};

// The text naming the other side of a transfer, given that account's name.
using TransferLabel = std::function<QString(const QString&)>;

// A callable taking each row in turn, which it may move from; referred to,
// not owned: a lambda written in the call lives as long as the call.
class TxnRowSink {
 public:
  template <class F>
  TxnRowSink(const F& take)  // NOLINT: implicit
      : take_(&take), call_([](const void* f, TxnRow& row) { (*static_cast<const F*>(f))(row); }) {}

  void operator()(TxnRow& row) const { call_(take_, row); }

 private:
  const void* take_;
  void (*call_)(const void*, TxnRow&);
};

// In transaction order, and within a transaction in line order.
// `splitLinesByTransaction` is set only while the categories filter is on;
// `allSplits` holds every split line. Without `sides` a transfer is one
// plain row. An unset label gives "".
[[nodiscard]] std::vector<TxnRow> transactionsList(TransactionRows transactions,
                                                   const NameTable& accountNames, const NameTable& categoryNames,
                                                   const NameTable& payeeNames,
                                                   const std::optional<SplitGroups>& splitLinesByTransaction,
                                                   const SplitGroups& allSplits,
                                                   const std::unordered_set<qint64>& splitTransactionIds,
                                                   const TransferLabel& transferFromLabel,
                                                   const TransferLabel& transferToLabel,
                                                   const std::optional<TransferSides>& sides);

// The rows transactionsList gives, each handed to `sink`, a transaction
// shown whole counting as split when `allSplits` has lines of it.
void forEachTransactionRow(TransactionRows transactions, const NameTable& accountNames, const NameTable& categoryNames,
                           const NameTable& payeeNames, const std::optional<SplitGroups>& splitLinesByTransaction,
                           const SplitGroups& allSplits, const TransferLabel& transferFromLabel,
                           const TransferLabel& transferToLabel, const std::optional<TransferSides>& sides,
                           TxnRowSink sink);

// How many rows forEachTransactionRow gives, none of them made.
[[nodiscard]] std::size_t transactionsListSize(TransactionRows transactions,
                                               const std::optional<SplitGroups>& splitLinesByTransaction,
                                               const SplitGroups& allSplits, const std::optional<TransferSides>& sides);

}  // namespace pv
