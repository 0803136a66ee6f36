#include "reports/filtering/transaction_filter.h"

#include <limits>

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/criteria/report_filter_criteria.h"

namespace pv {

TransactionType transactionTypeOf(const Transaction& transaction) {
  // A code past int's range must not wrap onto a known one.
  if (transaction.type < std::numeric_limits<int>::min() || transaction.type > std::numeric_limits<int>::max()) {
    return TransactionType::withdrawal;
  }
  return fromCode<TransactionType>(static_cast<int>(transaction.type));
}

SplitGroups::SplitGroups(std::span<const TransactionSplit> lines) {
  for (const TransactionSplit& line : lines) {
    auto [entry, added] = lines_.try_emplace(line.transactionId);
    if (added) ids_.push_back(line.transactionId);
    entry->second.push_back(&line);
  }
}

std::span<const TransactionSplit* const> SplitGroups::linesOf(qint64 transactionId) const {
  const auto found = lines_.find(transactionId);
  if (found == lines_.end()) return {};
  return found->second;
}

SplitGroups groupSplits(std::span<const TransactionSplit> lines) { return SplitGroups(lines); }

LoweredLedgerTexts::LoweredLedgerTexts(std::span<const Transaction> transactions,
                                       std::span<const TransactionSplit> splits) {
  texts_.reserve(transactions.size());
  for (const Transaction& transaction : transactions) {
    texts_.insert_or_assign(transaction.id, Texts{transaction.comment.toLower(), transaction.number.toLower(), {}});
  }
  for (const TransactionSplit& line : splits) {
    const auto found = texts_.find(line.transactionId);
    if (found != texts_.end() && !line.comment.isEmpty()) found->second.splitComments.push_back(line.comment.toLower());
  }
}

std::optional<bool> LoweredLedgerTexts::contains(qint64 transactionId, const QString& needle) const {
  const auto found = texts_.find(transactionId);
  if (found == texts_.end()) return std::nullopt;
  const Texts& texts = found->second;
  if (texts.comment.contains(needle) || texts.number.contains(needle)) return true;
  for (const QString& comment : texts.splitComments) {
    if (comment.contains(needle)) return true;
  }
  return false;
}

TransactionFilter::TransactionFilter(const ReportFilterCriteria& criteria, QDate today,
                                     const TransactionFilterOptions& options)
    : criteria_(criteria), options_(options), needle_(criteria.text.trimmed().toLower()) {
  if (criteria.useDateFilter) {
    range_ = criteria.period.resolve(
        today, PeriodContext{options.firstTxDate, options.lastTxDate, options.fiscalMonth, options.fiscalDay});
  }
}

bool TransactionFilter::keeps(const Transaction& transaction) const {
  if (!criteria_.includeClosedAccounts && options_.closedAccountIds.contains(transaction.accountId)) return false;
  // The date is the stored calendar day as read (its UTC date), never moved
  // through this computer's zone.
  if (range_ && !range_->contains(transaction.date)) return false;
  const TransactionType type = transactionTypeOf(transaction);
  if (type == TransactionType::transfer && !criteria_.includeTransfers) return false;
  const std::span<const TransactionSplit* const> lines = options_.splitsByTransactionId
                                                             ? options_.splitsByTransactionId->linesOf(transaction.id)
                                                             : std::span<const TransactionSplit* const>{};
  if (!passesAccounts(transaction, type, lines)) return false;
  if (!passesCategories(transaction, lines)) return false;
  if (!criteria_.matchesPayee(transaction.payeeId)) return false;
  if (criteria_.useTagsFilter) {
    static const std::set<qint64> kNoTags;
    const std::set<qint64>* tags = &kNoTags;
    if (options_.tagsByTransactionId) {
      const auto found = options_.tagsByTransactionId->find(transaction.id);
      if (found != options_.tagsByTransactionId->end()) tags = &found->second;
    }
    if (!criteria_.matchesTags(*tags)) return false;
  }
  return passesText(transaction, lines);
}

bool TransactionFilter::passesAccounts(const Transaction& transaction, TransactionType type,
                                       std::span<const TransactionSplit* const> lines) const {
  if (criteria_.matchesAccount(transaction.accountId)) return true;
  if (type == TransactionType::transfer) return criteria_.matchesAccount(transaction.transferAccountId);
  // Reached only with the accounts filter on: matchesAccount is true while it is off.
  if (!criteria_.includeTransfers) return false;
  for (const TransactionSplit* line : lines) {
    if (line->transferAccountId && criteria_.matchesAccount(line->transferAccountId)) return true;
  }
  return false;
}

bool TransactionFilter::passesCategories(const Transaction& transaction,
                                         std::span<const TransactionSplit* const> lines) const {
  if (!criteria_.useCategoriesFilter) return true;
  if (lines.empty()) return transaction.categoryId && criteria_.categoryIds.contains(*transaction.categoryId);
  for (const TransactionSplit* line : lines) {
    if (usesSplitLine(criteria_, *line)) return true;
  }
  return false;
}

bool TransactionFilter::passesText(const Transaction& transaction,
                                   std::span<const TransactionSplit* const> lines) const {
  if (needle_.isEmpty()) return true;
  if (options_.loweredTexts) {
    // A transaction the texts were not made with is lowered here instead.
    if (const std::optional<bool> held = options_.loweredTexts->contains(transaction.id, needle_)) return *held;
  }
  if (transaction.comment.toLower().contains(needle_) || transaction.number.toLower().contains(needle_)) return true;
  for (const TransactionSplit* line : lines) {
    if (line->comment.toLower().contains(needle_)) return true;
  }
  return false;
}

std::vector<Transaction> filterTransactions(RowsView<Transaction> transactions,
                                            const ReportFilterCriteria& criteria, QDate today,
                                            const TransactionFilterOptions& options) {
  const TransactionFilter filter(criteria, today, options);
  std::vector<Transaction> kept;
  for (const Transaction& transaction : transactions) {
    if (filter.keeps(transaction)) kept.push_back(transaction);
  }
  return kept;
}

bool usesSplitLine(const ReportFilterCriteria& criteria, const TransactionSplit& line) {
  if (!criteria.useCategoriesFilter) return true;
  return !line.transferAccountId && line.categoryId && criteria.categoryIds.contains(*line.categoryId);
}

std::vector<TransactionSplit> splitLinesFor(const ReportFilterCriteria& criteria,
                                            std::span<const TransactionSplit> lines) {
  std::vector<TransactionSplit> used;
  for (const TransactionSplit& line : lines) {
    if (usesSplitLine(criteria, line)) used.push_back(line);
  }
  return used;
}

}  // namespace pv
