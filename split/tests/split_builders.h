// Short ways to write expenses, settlements and amounts in the split tests.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "split/model/expense_allocation.h"
#include "split/model/insertion_ordered_map.h"
#include "split/model/settlement.h"
#include "split/model/split_expense.h"

namespace pv::testing {

inline Decimal dec(const char* text) {
  const auto value = Decimal::parse(std::string_view(text));
  if (!value) throw std::runtime_error(std::string("not a number: ") + text);
  return *value;
}

using Amounts = std::initializer_list<std::pair<const char*, const char*>>;

inline InsertionOrderedMap<Decimal> amounts(Amounts entries) {
  InsertionOrderedMap<Decimal> map;
  for (const auto& [key, amount] : entries) map.set(QString::fromUtf8(key), dec(amount));
  return map;
}

// "a:33.34 b:33.33": a map's entries in their order.
template <class V>
std::string describe(const InsertionOrderedMap<V>& map) {
  std::string text;
  for (const auto& [key, value] : map) {
    if (!text.empty()) text += ' ';
    text += key.toStdString() + ':' + value.toStdString();
  }
  return text;
}

// An expense in USD with cents, paid in full by its first participant until
// told otherwise.
class ExpenseBuilder {
 public:
  ExpenseBuilder(const char* total, QStringList participants) {
    expense_.uid = QStringLiteral("e1");
    expense_.currency = QStringLiteral("USD");
    expense_.total = dec(total);
    expense_.participantIds = std::move(participants);
    if (!expense_.participantIds.isEmpty()) expense_.payments = {{expense_.participantIds.front(), expense_.total}};
  }

  ExpenseBuilder& paid(Amounts payments) {
    expense_.payments.clear();
    for (const auto& [key, amount] : payments) expense_.payments.push_back({QString::fromUtf8(key), dec(amount)});
    return *this;
  }
  ExpenseBuilder& weights(Amounts values) {
    expense_.method = SplitMethod::weights;
    expense_.weights = amounts(values);
    return *this;
  }
  ExpenseBuilder& percentages(Amounts values) {
    expense_.method = SplitMethod::percentage;
    expense_.percentages = amounts(values);
    return *this;
  }
  ExpenseBuilder& exact(Amounts values) {
    expense_.method = SplitMethod::exact;
    expense_.exactShares = amounts(values);
    return *this;
  }
  ExpenseBuilder& item(const char* uid, const char* amount, QStringList assignees = {}) {
    expense_.method = SplitMethod::items;
    expense_.items.push_back({QString::fromUtf8(uid), dec(amount), std::nullopt, std::move(assignees)});
    return *this;
  }
  ExpenseBuilder& method(SplitMethod method) {
    expense_.method = method;
    return *this;
  }
  ExpenseBuilder& adjust(AdjustmentKind kind, const char* amount,
                         AdjustmentAllocation allocation = AdjustmentAllocation::proportional,
                         QStringList members = {}) {
    expense_.adjustments.push_back({kind, dec(amount), allocation, std::move(members)});
    return *this;
  }
  ExpenseBuilder& digits(int digits) {
    expense_.minorUnitDigits = digits;
    return *this;
  }
  ExpenseBuilder& currency(const char* code) {
    expense_.currency = QString::fromUtf8(code);
    return *this;
  }
  ExpenseBuilder& deleted() {
    expense_.deletedAt = SplitMoment(1'700'000'000'000'000);
    return *this;
  }

  operator SplitExpense() const { return expense_; }  // NOLINT: implicit, for tables of cases

 private:
  SplitExpense expense_;
};

inline Settlement settle(const char* from, const char* to, const char* amount, const char* currency = "USD") {
  return {QStringLiteral("s1"), QString::fromUtf8(from), QString::fromUtf8(to), QString::fromUtf8(currency),
          dec(amount), std::nullopt, std::nullopt};
}

}  // namespace pv::testing
