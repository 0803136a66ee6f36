#include "reports/filtering/transaction_filter.h"

#include <algorithm>
#include <limits>

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/criteria/report_filter_criteria.h"

namespace pv {

TransactionType transactionTypeOf(const LedgerTransaction& transaction) {
  // The record's code is already narrowed without wrapping.
  return fromCode<TransactionType>(transaction.type);
}

TagsByTransaction::TagsByTransaction(std::vector<std::pair<qint64, qint64>> links) {
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  transactionIds_.reserve(links.size());
  tagIds_.reserve(links.size());
  for (const auto& [transactionId, tagId] : links) {
    transactionIds_.push_back(transactionId);
    tagIds_.push_back(tagId);
  }
}

std::span<const qint64> TagsByTransaction::tagsOf(qint64 transactionId) const {
  const auto [first, last] = std::equal_range(transactionIds_.begin(), transactionIds_.end(), transactionId);
  const auto at = static_cast<std::size_t>(first - transactionIds_.begin());
  return std::span<const qint64>(tagIds_).subspan(at, static_cast<std::size_t>(last - first));
}

SplitGroups::SplitGroups(std::span<const LedgerSplit> lines) {
  if (lines.empty()) return;
  qint64 lowest = lines.front().transactionId;
  qint64 highest = lowest;
  for (const LedgerSplit& line : lines) {
    lowest = std::min(lowest, line.transactionId);
    highest = std::max(highest, line.transactionId);
  }
  // A table by offset costs four bytes per id in the range: taken while that
  // stays within a few times the lines themselves.
  const auto span = static_cast<quint64>(highest) - static_cast<quint64>(lowest);
  const bool dense = span < 4 * lines.size() + 4096 && lines.size() < std::numeric_limits<qint32>::max();
  std::vector<std::size_t> groupOfLine(lines.size());
  std::vector<std::size_t> counts;
  if (dense) {
    lowestId_ = lowest;
    denseGroups_.assign(static_cast<std::size_t>(span) + 1, -1);
  } else {
    sparseGroups_.reserve(lines.size());
  }
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const qint64 id = lines[at].transactionId;
    std::size_t group = ids_.size();
    if (dense) {
      qint32& slot = denseGroups_[static_cast<std::size_t>(id - lowest)];
      if (slot < 0) slot = static_cast<qint32>(group);
      group = static_cast<std::size_t>(slot);
    } else {
      group = sparseGroups_.try_emplace(id, group).first->second;
    }
    if (group == ids_.size()) {
      ids_.push_back(id);
      counts.push_back(0);
    }
    ++counts[group];
    groupOfLine[at] = group;
  }
  starts_.resize(ids_.size() + 1);
  for (std::size_t g = 0; g < ids_.size(); ++g) starts_[g + 1] = starts_[g] + counts[g];
  // counts becomes each group's next free place.
  std::copy(starts_.begin(), starts_.end() - 1, counts.begin());
  lines_.resize(lines.size());
  for (std::size_t at = 0; at < lines.size(); ++at) lines_[counts[groupOfLine[at]]++] = &lines[at];
}

std::optional<std::size_t> SplitGroups::groupOf(qint64 transactionId) const {
  if (!denseGroups_.empty()) {
    if (transactionId < lowestId_) return std::nullopt;
    const auto offset = static_cast<quint64>(transactionId) - static_cast<quint64>(lowestId_);
    if (offset >= denseGroups_.size() || denseGroups_[offset] < 0) return std::nullopt;
    return static_cast<std::size_t>(denseGroups_[offset]);
  }
  const auto found = sparseGroups_.find(transactionId);
  if (found == sparseGroups_.end()) return std::nullopt;
  return found->second;
}

std::span<const LedgerSplit* const> SplitGroups::linesOf(qint64 transactionId) const {
  const std::optional<std::size_t> group = groupOf(transactionId);
  if (!group) return {};
  return std::span<const LedgerSplit* const>(lines_).subspan(starts_[*group],
                                                                  starts_[*group + 1] - starts_[*group]);
}

SplitGroups groupSplits(std::span<const LedgerSplit> lines) { return SplitGroups(lines); }

LoweredLedgerTexts::LoweredLedgerTexts(std::span<const LedgerTransaction> transactions,
                                       std::span<const LedgerSplit> splits) {
  texts_.reserve(transactions.size());
  for (const LedgerTransaction& transaction : transactions) {
    texts_.insert_or_assign(transaction.id, Texts{transaction.comment.toString().toLower(), transaction.number.toString().toLower(), {}});
  }
  for (const LedgerSplit& line : splits) {
    const auto found = texts_.find(line.transactionId);
    if (found != texts_.end() && !line.comment.isEmpty()) found->second.splitComments.push_back(line.comment.toString().toLower());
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

bool TransactionFilter::keeps(const LedgerTransaction& transaction) const {
  if (!criteria_.includeClosedAccounts && options_.closedAccountIds.contains(transaction.accountId)) return false;
  // The date is the stored calendar day as read (its UTC date), never moved
  // through this computer's zone.
  if (range_ && !range_->contains(transaction.date)) return false;
  const TransactionType type = transactionTypeOf(transaction);
  if (!criteria_.includeTransfers) {
    if (type == TransactionType::transfer) return false;
    if (options_.buyAndSellCash && options_.buyAndSellCash->contains(transaction.id)) return false;
  }
  const std::span<const LedgerSplit* const> lines = options_.splitsByTransactionId
                                                             ? options_.splitsByTransactionId->linesOf(transaction.id)
                                                             : std::span<const LedgerSplit* const>{};
  if (!passesAccounts(transaction, type, lines)) return false;
  if (!passesCategories(transaction, lines)) return false;
  if (!criteria_.matchesPayee(transaction.payeeId)) return false;
  if (criteria_.useTagsFilter) {
    const std::span<const qint64> tags = options_.tagsByTransactionId
                                             ? options_.tagsByTransactionId->tagsOf(transaction.id)
                                             : std::span<const qint64>{};
    if (!criteria_.matchesTags(tags)) return false;
  }
  return passesText(transaction, lines);
}

bool TransactionFilter::keepsEverything() const {
  return (criteria_.includeClosedAccounts || options_.closedAccountIds.empty()) && !range_ &&
         criteria_.includeTransfers && !criteria_.useAccountsFilter && !criteria_.useCategoriesFilter &&
         !criteria_.usePayeesFilter && !criteria_.useTagsFilter && needle_.isEmpty();
}

bool TransactionFilter::passesAccounts(const LedgerTransaction& transaction, TransactionType type,
                                       std::span<const LedgerSplit* const> lines) const {
  if (criteria_.matchesAccount(transaction.accountId)) return true;
  if (type == TransactionType::transfer) return criteria_.matchesAccount(transaction.transferAccountId);
  // Reached only with the accounts filter on: matchesAccount is true while it is off.
  if (!criteria_.includeTransfers) return false;
  for (const LedgerSplit* line : lines) {
    if (line->transferAccountId && criteria_.matchesAccount(line->transferAccountId)) return true;
  }
  return false;
}

bool TransactionFilter::passesCategories(const LedgerTransaction& transaction,
                                         std::span<const LedgerSplit* const> lines) const {
  if (!criteria_.useCategoriesFilter) return true;
  if (lines.empty()) return transaction.categoryId && criteria_.categoryIds.contains(*transaction.categoryId);
  for (const LedgerSplit* line : lines) {
    if (usesSplitLine(criteria_, *line)) return true;
  }
  return false;
}

bool TransactionFilter::passesText(const LedgerTransaction& transaction,
                                   std::span<const LedgerSplit* const> lines) const {
  if (needle_.isEmpty()) return true;
  if (options_.loweredTexts) {
    // A transaction the texts were not made with is lowered here instead.
    if (const std::optional<bool> held = options_.loweredTexts->contains(transaction.id, needle_)) return *held;
  }
  if (transaction.comment.toString().toLower().contains(needle_) || transaction.number.toString().toLower().contains(needle_)) return true;
  for (const LedgerSplit* line : lines) {
    if (line->comment.toString().toLower().contains(needle_)) return true;
  }
  return false;
}

std::vector<LedgerTransaction> filterTransactions(RowsView<LedgerTransaction> transactions,
                                            const ReportFilterCriteria& criteria, QDate today,
                                            const TransactionFilterOptions& options) {
  const TransactionFilter filter(criteria, today, options);
  std::vector<LedgerTransaction> kept;
  for (const LedgerTransaction& transaction : transactions) {
    if (filter.keeps(transaction)) kept.push_back(transaction);
  }
  return kept;
}

bool usesSplitLine(const ReportFilterCriteria& criteria, const LedgerSplit& line) {
  if (!criteria.useCategoriesFilter) return true;
  return !line.transferAccountId && line.categoryId && criteria.categoryIds.contains(*line.categoryId);
}

std::vector<LedgerSplit> splitLinesFor(const ReportFilterCriteria& criteria,
                                            std::span<const LedgerSplit> lines) {
  std::vector<LedgerSplit> used;
  for (const LedgerSplit& line : lines) {
    if (usesSplitLine(criteria, line)) used.push_back(line);
  }
  return used;
}

}  // namespace pv
