#include "split/model/split_expense.h"

namespace pv {

Decimal Adjustment::signedAmount() const { return kind == AdjustmentKind::discount ? -amount : amount; }

Decimal SplitExpense::baseAmount() const {
  Decimal base = total;
  for (const Adjustment& adjustment : adjustments) base -= adjustment.signedAmount();
  return base;
}

namespace {

QString remapped(const InsertionOrderedMap<QString>& map, const QString& key) {
  const QString* image = map.find(key);
  return image ? *image : key;
}

QStringList remapped(const InsertionOrderedMap<QString>& map, const QStringList& keys) {
  QStringList result;
  result.reserve(keys.size());
  for (const QString& key : keys) result.append(remapped(map, key));
  return result;
}

InsertionOrderedMap<Decimal> remapped(const InsertionOrderedMap<QString>& map,
                                      const InsertionOrderedMap<Decimal>& values) {
  InsertionOrderedMap<Decimal> result;
  result.reserve(values.size());
  for (const auto& [key, value] : values) result.set(remapped(map, key), value);
  return result;
}

}  // namespace

SplitExpense SplitExpense::remapMemberIds(const InsertionOrderedMap<QString>& map) const {
  SplitExpense result = *this;
  for (Payment& payment : result.payments) payment.memberId = remapped(map, payment.memberId);
  result.participantIds = remapped(map, participantIds);
  result.weights = remapped(map, weights);
  result.percentages = remapped(map, percentages);
  result.exactShares = remapped(map, exactShares);
  for (ExpenseItem& item : result.items) item.assignedMemberIds = remapped(map, item.assignedMemberIds);
  for (Adjustment& adjustment : result.adjustments) {
    adjustment.specificMemberIds = remapped(map, adjustment.specificMemberIds);
  }
  return result;
}

}  // namespace pv
