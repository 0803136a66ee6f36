// Which transactions and split lines a report covers. Pure and synchronous;
// any thread. Rows are read, never copied, except where a function returns a
// list of its own.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/enums.h"
#include "core/period.h"
#include "database/values/shared_rows.h"

namespace pv {

struct ReportFilterCriteria;
struct LedgerTransaction;
struct LedgerSplit;

// The tag ids of each transaction: one list of (transaction, tag) pairs in
// order, sixteen bytes a link.
class TagsByTransaction {
 public:
  TagsByTransaction() = default;
  // Any order; a pair given twice counts once.
  explicit TagsByTransaction(std::vector<std::pair<qint64, qint64>> links);

  // The transaction's tag ids, ascending; empty for one without tags.
  [[nodiscard]] std::span<const qint64> tagsOf(qint64 transactionId) const;
  [[nodiscard]] std::size_t size() const noexcept { return transactionIds_.size(); }

 private:
  std::vector<qint64> transactionIds_;  // ascending
  std::vector<qint64> tagIds_;          // alongside
};

// The transaction's type; a code it does not know is a withdrawal.
[[nodiscard]] TransactionType transactionTypeOf(const LedgerTransaction& transaction);

// Split lines by transaction id, the ids and each id's lines in the order
// first met. Holds pointers into the lines it was made from: valid while they
// live and are not moved.
class SplitGroups {
 public:
  SplitGroups() = default;
  explicit SplitGroups(std::span<const LedgerSplit> lines);

  // Empty for a transaction without lines.
  [[nodiscard]] std::span<const LedgerSplit* const> linesOf(qint64 transactionId) const;
  [[nodiscard]] const std::vector<qint64>& transactionIds() const { return ids_; }
  [[nodiscard]] bool empty() const { return ids_.empty(); }

 private:
  [[nodiscard]] std::optional<std::size_t> groupOf(qint64 transactionId) const;

  // Group g is transaction ids_[g]; its lines are lines_[starts_[g]] up to
  // lines_[starts_[g + 1]].
  std::vector<qint64> ids_;
  std::vector<const LedgerSplit*> lines_;
  std::vector<std::size_t> starts_;
  // Each id's group: by offset from lowestId_ while the ids lie close
  // together (-1 for none), else by hash.
  qint64 lowestId_ = 0;
  std::vector<qint32> denseGroups_;
  std::unordered_map<qint64, std::size_t> sparseGroups_;
};

[[nodiscard]] SplitGroups groupSplits(std::span<const LedgerSplit> lines);

// The lower-cased memo and number of each transaction and the lower-cased
// memos of its split lines, for the text filter. The ledger changes far less
// often than the criteria, so this is made once per ledger and kept with it.
class LoweredLedgerTexts {
 public:
  LoweredLedgerTexts() = default;
  LoweredLedgerTexts(std::span<const LedgerTransaction> transactions, std::span<const LedgerSplit> splits);

  // Whether the memo, the number or a split line memo of the transaction
  // contains `needle`, which is already lower-cased; none for a transaction
  // it was not made with.
  [[nodiscard]] std::optional<bool> contains(qint64 transactionId, const QString& needle) const;

 private:
  struct Texts {
    QString comment;
    QString number;
    std::vector<QString> splitComments;
  };
  std::unordered_map<qint64, Texts> texts_;
};

// What the filter needs besides the criteria and today. Pointers left null
// stand for empty tables; whatever they point to must outlive the filter.
struct TransactionFilterOptions {
  std::set<qint64> closedAccountIds{};
  std::optional<QDate> firstTxDate = std::nullopt;
  std::optional<QDate> lastTxDate = std::nullopt;
  int fiscalMonth = 1;
  int fiscalDay = 1;
  const SplitGroups* splitsByTransactionId = nullptr;
  const TagsByTransaction* tagsByTransactionId = nullptr;
  // Null: the texts are lower-cased as they are tested.
  const LoweredLedgerTexts* loweredTexts = nullptr;
  // The cash entries of buys and sells: money moved between cash and
  // holdings, neither income nor expense, so they go wherever transfers go.
  const std::unordered_set<qint64>* buyAndSellCash = nullptr;
};

// The filter of one report run: the period is resolved and the search text
// trimmed and lower-cased once, when it is made. Keeps a reference to the
// criteria and the options' pointers.
class TransactionFilter {
 public:
  TransactionFilter(const ReportFilterCriteria& criteria, QDate today, const TransactionFilterOptions& options);

  // Whether the transaction stays in the report.
  [[nodiscard]] bool keeps(const LedgerTransaction& transaction) const;
  // Whether keeps() holds for every transaction whatever it is: no part of
  // the criteria drops any.
  [[nodiscard]] bool keepsEverything() const;
  // The days keeps() holds a transaction's date to; none: every day.
  [[nodiscard]] const std::optional<DateRange>& range() const { return range_; }

 private:
  [[nodiscard]] bool passesAccounts(const LedgerTransaction& transaction, TransactionType type,
                                    std::span<const LedgerSplit* const> lines) const;
  [[nodiscard]] bool passesCategories(const LedgerTransaction& transaction,
                                      std::span<const LedgerSplit* const> lines) const;
  [[nodiscard]] bool passesText(const LedgerTransaction& transaction,
                                std::span<const LedgerSplit* const> lines) const;

  const ReportFilterCriteria& criteria_;
  TransactionFilterOptions options_;
  std::optional<DateRange> range_;
  QString needle_;
};

// The transactions that stay, in input order.
[[nodiscard]] std::vector<LedgerTransaction> filterTransactions(RowsView<LedgerTransaction> transactions,
                                                          const ReportFilterCriteria& criteria, QDate today,
                                                          const TransactionFilterOptions& options = {});

// The split lines category-based figures use: all of them while the
// categories filter is off; else only the lines without a transfer account
// whose category is chosen, in input order.
[[nodiscard]] std::vector<LedgerSplit> splitLinesFor(const ReportFilterCriteria& criteria,
                                                          std::span<const LedgerSplit> lines);
// Whether splitLinesFor keeps the line.
[[nodiscard]] bool usesSplitLine(const ReportFilterCriteria& criteria, const LedgerSplit& line);

}  // namespace pv
