// The audit's lookups by id and its one pass over each large table: every
// check that reads transactions or split lines takes what these collect.
#include <algorithm>
#include <cstdint>
#include <numeric>

#include "core/enums.h"
#include "core/validation.h"
#include "documents/doctor/audit_checks.h"
#include "documents/doctor/document_snapshot.h"

namespace pv {
namespace {

bool isTransfer(const Transaction& t) {
  return fromCode<TransactionType>(static_cast<int>(t.type)) == TransactionType::transfer;
}

template <class E>
bool isKnownCode(qint64 code) {
  const auto values = codedValues<E>();
  return std::any_of(values.begin(), values.end(), [code](const CodedValue<E>& v) { return v.code == code; });
}

// An empty reference never points at nothing.
bool pointsAtNothing(const std::optional<qint64>& id, const internal::IdIndex& ids) {
  return id && !ids.contains(*id);
}

// The split lines of one transaction at a time, their amounts in line
// order; a transaction that is gone has no sum to check.
class SplitSums {
 public:
  explicit SplitSums(FoundRows& off) : off_(off) {}
  void add(qint64 transactionId, const Transaction* parent, const Decimal& amount) {
    if (transactionId != current_ || !started_) {
      close();
      started_ = true;
      current_ = transactionId;
      parent_ = parent;
    }
    amounts_.push_back(amount);
  }
  void close() {
    if (started_ && parent_ != nullptr && !Validate::splitsSumToParent(parent_->amount, amounts_).isValid()) {
      off_.push_back(current_);
    }
    amounts_.clear();
    started_ = false;
  }

 private:
  FoundRows& off_;
  std::vector<Decimal> amounts_;
  qint64 current_ = 0;
  const Transaction* parent_ = nullptr;
  bool started_ = false;
};

}  // namespace

AuditIndex::AuditIndex(const DocumentSnapshot& s)
    : accounts(s.accounts),
      categories(s.categories),
      payees(s.payees),
      tags(s.tags),
      schedules(s.schedules),
      currencies(s.currencies),
      investments(s.investments) {}

TransactionFindings scanTransactions(const DocumentSnapshot& s, AuditIndex& index) {
  TransactionFindings found;
  const qint64 first = s.transactions.empty() ? 0 : s.transactions.front().id;
  bool consecutive = true;
  std::uint64_t expected = static_cast<std::uint64_t>(first);
  for (const Transaction& t : s.transactions) {
    consecutive = consecutive && static_cast<std::uint64_t>(t.id) == expected++;
    if (pointsAtNothing(t.categoryId, index.categories)) found.categoryGone.push_back(t.id);
    if (pointsAtNothing(t.payeeId, index.payees)) found.payeeGone.push_back(t.id);
    if (!index.accounts.contains(t.accountId)) found.accountGone.push_back(t.id);
    if (pointsAtNothing(t.transferAccountId, index.accounts)) found.transferAccountGone.push_back(t.id);
    if (isTransfer(t)) {
      if (!t.transferAccountId) found.missingDestination.push_back(t.id);
      if (t.transferAccountId == t.accountId) found.selfTransfer.push_back(t.id);
      if (t.transferAccountId) {
        // Only between two accounts that are both there.
        const Account* from = index.accounts.row(s.accounts, t.accountId);
        const Account* to = index.accounts.row(s.accounts, *t.transferAccountId);
        if (from != nullptr && to != nullptr && from->portfolioId != to->portfolioId) {
          found.spanningPortfolios.push_back(t.id);
        }
      }
    } else if (t.transferAccountId || t.transferAmount || t.transferState) {
      found.strayFields.push_back(t.id);
    }
    if (t.amount.isZero()) found.zeroAmount.push_back(t.id);
    if (!isKnownCode<TransactionType>(t.type) || !isKnownCode<TransactionState>(t.state) ||
        (t.transferState && !isKnownCode<TransactionState>(*t.transferState))) {
      found.codeOutside.push_back(t.id);
    }
  }
  index.transactions = consecutive ? internal::IdIndex::consecutive(first, s.transactions.size())
                                   : internal::IdIndex(s.transactions);
  return found;
}

SplitFindings scanSplits(const DocumentSnapshot& s, const AuditIndex& index) {
  SplitFindings found;
  const qint64 transferCode = code(TransactionType::transfer);
  // Lines come grouped by transaction as the snapshot reads them; the sums
  // are then taken in the same pass, else over the lines sorted below.
  SplitSums sums(found.sumOff);
  bool grouped = true;
  for (std::size_t i = 0; i < s.splits.size(); ++i) {
    const TransactionSplit& split = s.splits[i];
    const Transaction* parent = index.transactions.row(s.transactions, split.transactionId);
    if (parent == nullptr) found.orphan.push_back(split.id);
    if (pointsAtNothing(split.categoryId, index.categories)) found.categoryGone.push_back(split.id);
    if (pointsAtNothing(split.transferAccountId, index.accounts)) found.transferAccountGone.push_back(split.id);
    if (parent != nullptr && parent->type == transferCode) found.onTransfer.push_back(split.id);
    if (i > 0 && split.transactionId < s.splits[i - 1].transactionId) grouped = false;
    if (grouped) sums.add(split.transactionId, parent, split.amount);
  }
  if (grouped) {
    sums.close();
    return found;
  }
  found.sumOff.clear();
  std::vector<std::uint32_t> order(s.splits.size());
  std::iota(order.begin(), order.end(), 0U);
  std::stable_sort(order.begin(), order.end(), [&s](std::uint32_t a, std::uint32_t b) {
    return s.splits[a].transactionId < s.splits[b].transactionId;
  });
  SplitSums sorted(found.sumOff);
  for (const std::uint32_t at : order) {
    const TransactionSplit& split = s.splits[at];
    sorted.add(split.transactionId, index.transactions.row(s.transactions, split.transactionId), split.amount);
  }
  sorted.close();
  return found;
}

}  // namespace pv
