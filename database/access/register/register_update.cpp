#include "database/access/register/register_update.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "database/access/register/register_line.h"

namespace pv {
namespace {

using register_detail::lineBefore;

std::size_t positionOf(const std::vector<RegisterRow>& rows, QDate date, qint64 id) {
  const auto at = std::lower_bound(rows.begin(), rows.end(), std::pair(date, id),
                                   [](const RegisterRow& row, const std::pair<QDate, qint64>& key) {
                                     return lineBefore(row.date, row.id, key.first, key.second);
                                   });
  return static_cast<std::size_t>(at - rows.begin());
}

}  // namespace

RegisterData updateRegister(const RegisterData& last, const Decimal& openingBalance,
                            const std::vector<RegisterChange>& changes, qint64 accountId,
                            const RegisterInputs& inputs) {
  using namespace register_detail;
  if (changes.empty()) return last;
  const RegisterTexts& texts = textsOf(inputs);
  const std::vector<RegisterRow>& old = *last.rows;
  const auto shown = [&inputs](const RowCalc& calc) {
    return !(inputs.hideReconciled && calc.state == TransactionState::reconciled);
  };

  Buckets buckets{last.summary.reconciledTotal - openingBalance, last.summary.cleared, last.summary.imported,
                  last.summary.uncleared};
  std::unordered_set<qint64> removed;
  std::vector<RegisterRow> inserted;
  std::size_t first = old.size();
  for (const RegisterChange& change : changes) {
    if (change.before.has_value()) {
      const RowCalc calc = calcLine(*change.before, accountId, inputs, texts);
      buckets.subtract(calc.state, calc.net);
      if (shown(calc)) {
        removed.insert(change.before->id);
        first = std::min(first, positionOf(old, change.before->date, change.before->id));
      }
    }
    if (change.after.has_value()) {
      const RowCalc calc = calcLine(*change.after, accountId, inputs, texts);
      buckets.add(calc.state, calc.net);
      if (shown(calc)) {
        inserted.push_back(rowOf(calc, Decimal(), inputs));
        first = std::min(first, positionOf(old, change.after->date, change.after->id));
      }
    }
  }
  std::sort(inserted.begin(), inserted.end(), [](const RegisterRow& a, const RegisterRow& b) {
    return lineBefore(a.date, a.id, b.date, b.id);
  });

  RegisterData data;
  data.summary = buckets.summary(openingBalance);
  // Hidden reconciled lines start the balance: a change among them moves
  // every line.
  if (inputs.hideReconciled && data.summary.reconciledTotal != last.summary.reconciledTotal) first = 0;

  // The lines from the first change on, and their balances, in order; the
  // list is then copied side by side in parts.
  Decimal running = first > 0 ? old[first - 1].balance
                              : (inputs.hideReconciled ? data.summary.reconciledTotal : openingBalance);
  std::vector<const RegisterRow*> later;
  std::vector<Decimal> balances;
  later.reserve(old.size() - first + inserted.size());
  balances.reserve(later.capacity());
  auto next = inserted.begin();
  const auto carry = [&](const RegisterRow& row) {
    running += row.deposit;
    running -= row.withdrawal;
    later.push_back(&row);
    balances.push_back(running);
  };
  for (std::size_t at = first; at < old.size(); ++at) {
    const RegisterRow& row = old[at];
    while (next != inserted.end() && lineBefore(next->date, next->id, row.date, row.id)) carry(*next++);
    if (removed.contains(row.id)) continue;
    carry(row);
  }
  while (next != inserted.end()) carry(*next++);
  std::vector<RegisterRow> rows = preparedRows(first + later.size());
  inParts(rows.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t at = begin; at < end; ++at) {
      if (at < first) {
        rows[at] = old[at];
        continue;
      }
      rows[at] = *later[at - first];
      rows[at].balance = balances[at - first];
    }
  });
  data.rows = sharedRows(std::move(rows));

  if (data.summary.balance == last.summary.balance) {
    data.bills = last.bills;
  } else {
    auto bills = std::make_shared<std::vector<RegisterRow>>();
    bills->reserve(last.bills->size());
    running = data.summary.balance;
    for (RegisterRow bill : *last.bills) {
      running += bill.deposit;
      running -= bill.withdrawal;
      bill.balance = running;
      bills->push_back(std::move(bill));
    }
    data.bills = std::move(bills);
  }
  return data;
}

}  // namespace pv
