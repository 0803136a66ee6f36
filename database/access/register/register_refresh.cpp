#include "database/access/register/register_refresh.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "database/access/register/register_update.h"

namespace pv {
namespace {

using IdSet = std::unordered_set<qint64>;

// The keys whose value differs between two maps, either way.
template <class Map>
void differingKeys(const Map& before, const Map& after, IdSet& into) {
  for (const auto& [key, value] : after) {
    const auto found = before.find(key);
    if (found == before.end() || !(found->second == value)) into.insert(key);
  }
  for (const auto& [key, value] : before) {
    if (!after.contains(key)) into.insert(key);
  }
}

void differingIds(const IdSet& before, const IdSet& after, IdSet& into) {
  for (const qint64 id : after) {
    if (!before.contains(id)) into.insert(id);
  }
  for (const qint64 id : before) {
    if (!after.contains(id)) into.insert(id);
  }
}

// The transactions that differ, by id: an equal head and tail are passed
// over, so an edit in place compares only the lines between.
std::vector<RegisterChange> listChanges(const std::vector<Transaction>& before, const std::vector<Transaction>& after) {
  std::size_t head = 0;
  const std::size_t shorter = std::min(before.size(), after.size());
  while (head < shorter && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  std::unordered_map<qint64, const Transaction*> gone;
  for (std::size_t at = head; at < before.size() - tail; ++at) gone.emplace(before[at].id, &before[at]);
  std::vector<RegisterChange> changes;
  for (std::size_t at = head; at < after.size() - tail; ++at) {
    const Transaction& now = after[at];
    const auto found = gone.find(now.id);
    if (found == gone.end()) {
      changes.push_back({std::nullopt, now});
      continue;
    }
    if (!(*found->second == now)) changes.push_back({*found->second, now});
    gone.erase(found);
  }
  // In list order, so that the changes come out the same on every run.
  for (std::size_t at = head; at < before.size() - tail; ++at) {
    if (gone.contains(before[at].id)) changes.push_back({before[at], std::nullopt});
  }
  return changes;
}

// The transactions whose lines show other texts under `after` than under
// `before`, though the transactions themselves are the same.
IdSet retextedIds(const RegisterInputs& before, const RegisterInputs& after,
                  const std::vector<Transaction>& transactions) {
  IdSet ids;
  differingKeys(before.splitTooltips, after.splitTooltips, ids);
  differingKeys(before.splitCategoryIds, after.splitCategoryIds, ids);
  differingKeys(before.tagsByTransaction, after.tagsByTransaction, ids);
  differingIds(before.attachmentTransactionIds, after.attachmentTransactionIds, ids);

  IdSet payees;
  IdSet categories;
  IdSet accounts;
  IdSet tags;
  differingKeys(before.payeeNames, after.payeeNames, payees);
  differingKeys(before.categoryNames, after.categoryNames, categories);
  differingKeys(before.accountNames, after.accountNames, accounts);
  differingKeys(before.tagNameById, after.tagNameById, tags);
  differingKeys(before.tagColorById, after.tagColorById, tags);
  if (payees.empty() && categories.empty() && accounts.empty() && tags.empty()) return ids;
  const auto in = [](const IdSet& set, const std::optional<qint64>& id) { return id.has_value() && set.contains(*id); };
  for (const Transaction& transaction : transactions) {
    bool retexted = in(payees, transaction.payeeId) || in(categories, transaction.categoryId) ||
                    accounts.contains(transaction.accountId) || in(accounts, transaction.transferAccountId);
    if (!retexted && !tags.empty()) {
      if (const auto linked = after.tagsByTransaction.find(transaction.id); linked != after.tagsByTransaction.end()) {
        retexted = std::any_of(linked->second.begin(), linked->second.end(),
                               [&tags](qint64 tag) { return tags.contains(tag); });
      }
    }
    if (retexted) ids.insert(transaction.id);
  }
  return ids;
}

}  // namespace

const RegisterData& RegisterRefresh::refresh(const Decimal& openingBalance, const std::vector<Transaction>& transactions,
                                             qint64 accountId, RegisterInputs inputs) {
  return refresh(openingBalance, std::make_shared<const std::vector<Transaction>>(transactions), accountId,
                 std::move(inputs));
}

const RegisterData& RegisterRefresh::refresh(const Decimal& openingBalance,
                                             std::shared_ptr<const std::vector<Transaction>> shared,
                                             qint64 accountId, RegisterInputs inputs) {
  const std::vector<Transaction>& transactions = *shared;
  const bool afresh = !last_.has_value() || last_->accountId != accountId || last_->openingBalance != openingBalance ||
                      last_->inputs.hideReconciled != inputs.hideReconciled || last_->inputs.texts != inputs.texts ||
                      last_->inputs.bills != inputs.bills;
  if (!afresh) {
    std::vector<RegisterChange> changes;
    if (shared != last_->transactions) changes = listChanges(*last_->transactions, transactions);
    IdSet retexted = retextedIds(last_->inputs, inputs, transactions);
    // The bill lines take their texts from the inputs too.
    const bool billsRetexted = !retexted.empty() && !inputs.bills.empty();
    for (const RegisterChange& change : changes) {
      if (change.before.has_value()) retexted.erase(change.before->id);
      if (change.after.has_value()) retexted.erase(change.after->id);
    }
    if (!retexted.empty()) {
      for (const Transaction& transaction : transactions) {
        if (retexted.contains(transaction.id)) changes.push_back({transaction, transaction});
      }
    }
    // Past a quarter of the lines a fresh build costs less.
    if (!billsRetexted && changes.size() <= transactions.size() / 4 + 1) {
      if (!changes.empty()) last_->data = updateRegister(last_->data, openingBalance, changes, accountId, inputs);
      last_->transactions = std::move(shared);
      last_->inputs = std::move(inputs);
      lastWorked_ = changes.size();
      return last_->data;
    }
  }
  RegisterData data = buildRegister(openingBalance, transactions, accountId, inputs);
  last_ = Last{openingBalance, accountId, std::move(shared), std::move(inputs), std::move(data)};
  lastWorked_ = transactions.size();
  return last_->data;
}

}  // namespace pv
