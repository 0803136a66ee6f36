// One shared expense: what it cost, who paid, who shares it and by which
// rule. Only the map or list of the chosen method is read by the allocator.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/decimal.h"
#include "split/model/split_moment.h"
#include "split/model/insertion_ordered_map.h"
#include "split/model/split_enums.h"

namespace pv {

struct Payment {
  QString memberId;
  Decimal amount;

  friend bool operator==(const Payment&, const Payment&) = default;
};

struct ExpenseItem {
  QString uid;
  Decimal amount;
  std::optional<QString> description;
  // Empty: every participant shares the line.
  QStringList assignedMemberIds;

  friend bool operator==(const ExpenseItem&, const ExpenseItem&) = default;
};

struct Adjustment {
  AdjustmentKind kind = AdjustmentKind::tax;
  // Never negative: the kind gives the sign.
  Decimal amount;
  AdjustmentAllocation allocation = AdjustmentAllocation::proportional;
  QStringList specificMemberIds;

  // The negated amount for a discount, else the amount.
  [[nodiscard]] Decimal signedAmount() const;

  friend bool operator==(const Adjustment&, const Adjustment&) = default;
};

struct SplitExpense {
  QString uid;
  QString currency;
  // Adjustments included.
  Decimal total;
  std::vector<Payment> payments;
  QStringList participantIds;
  SplitMethod method = SplitMethod::equal;
  int minorUnitDigits = 2;
  InsertionOrderedMap<Decimal> weights;
  InsertionOrderedMap<Decimal> percentages;
  InsertionOrderedMap<Decimal> exactShares;
  std::vector<ExpenseItem> items;
  std::vector<Adjustment> adjustments;
  std::optional<QString> description;
  std::optional<SplitMoment> occurredAt;
  std::optional<SplitMoment> deletedAt;
  std::optional<QString> sourceReceiptUid;

  // The total less every adjustment's signed amount: what the method divides.
  [[nodiscard]] Decimal baseAmount() const;
  // A copy with every member key found in `map` replaced by its image, orders
  // kept; two keys of one share map that meet keep the earlier place and the
  // later value.
  [[nodiscard]] SplitExpense remapMemberIds(const InsertionOrderedMap<QString>& map) const;

  friend bool operator==(const SplitExpense&, const SplitExpense&) = default;
};

}  // namespace pv
