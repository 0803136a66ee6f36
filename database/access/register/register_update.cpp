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

  std::vector<RegisterRow> rows;
  rows.reserve(old.size() + inserted.size());
  rows.insert(rows.end(), old.begin(), old.begin() + static_cast<std::ptrdiff_t>(first));
  Decimal running = first > 0 ? old[first - 1].balance
                              : (inputs.hideReconciled ? data.summary.reconciledTotal : openingBalance);
  auto next = inserted.begin();
  const auto carry = [&rows, &running](RegisterRow row) {
    running += row.deposit;
    running -= row.withdrawal;
    row.balance = running;
    rows.push_back(std::move(row));
  };
  for (std::size_t at = first; at < old.size(); ++at) {
    const RegisterRow& row = old[at];
    while (next != inserted.end() && lineBefore(next->date, next->id, row.date, row.id)) carry(std::move(*next++));
    if (removed.contains(row.id)) continue;
    carry(row);
  }
  while (next != inserted.end()) carry(std::move(*next++));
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
