// A formula resolver over a few accounts held in memory, for the tests of the
// formula language and its users. It answers the way a ledger-backed
// resolver does: unknown, repeated and foreign-currency names are faults.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "core/amount_function.h"

namespace pv::testing {

struct MemoryAccount {
  QString name;
  Decimal balance;                          // Balance("name") with no argument
  std::map<QString, Decimal> balanceOnDate;  // Balance("name", "date")
  std::map<int, Decimal> balanceOnDay;       // Balance("name", day)
  std::optional<Decimal> interest;
  QString currency = QStringLiteral("USD");
};

class InMemoryFunctions final : public AmountFunctionResolver {
 public:
  explicit InMemoryFunctions(std::vector<MemoryAccount> accounts, QString ownerCurrency = QStringLiteral("USD"))
      : accounts_(std::move(accounts)), ownerCurrency_(std::move(ownerCurrency)) {}

  FunctionAnswer interest(const QString& account) override {
    calls.append(QStringLiteral("Interest ") + account);
    const MemoryAccount* a = nullptr;
    if (auto fault = find(account, a)) return *fault;
    if (!a->interest) return FunctionFault{AmountExpressionFault::notCalculable, QStringLiteral("no rate")};
    return FunctionValue{*a->interest};
  }

  FunctionAnswer balance(const QString& account, const std::optional<QString>& date,
                         std::optional<int> day) override {
    calls.append(QStringLiteral("Balance ") + account + u' ' + date.value_or(QStringLiteral("-")) + u' ' +
                 (day ? QString::number(*day) : QStringLiteral("-")));
    const MemoryAccount* a = nullptr;
    if (auto fault = find(account, a)) return *fault;
    if (date) {
      const auto it = a->balanceOnDate.find(*date);
      if (it == a->balanceOnDate.end()) return FunctionFault{AmountExpressionFault::badDate, *date};
      return FunctionValue{it->second};
    }
    if (day) {
      const auto it = a->balanceOnDay.find(*day);
      return FunctionValue{it == a->balanceOnDay.end() ? a->balance : it->second};
    }
    return FunctionValue{a->balance};
  }

  QStringList calls;  // every question asked, in order

 private:
  std::optional<FunctionFault> find(const QString& name, const MemoryAccount*& found) const {
    int matches = 0;
    for (const MemoryAccount& a : accounts_) {
      if (a.name.compare(name, Qt::CaseInsensitive) == 0) {
        found = &a;
        ++matches;
      }
    }
    if (matches == 0) return FunctionFault{AmountExpressionFault::unknownAccount, name};
    if (matches > 1) return FunctionFault{AmountExpressionFault::ambiguousAccountName, name};
    if (found->currency != ownerCurrency_) return FunctionFault{AmountExpressionFault::otherCurrency, name};
    return std::nullopt;
  }

  std::vector<MemoryAccount> accounts_;
  QString ownerCurrency_;
};

}  // namespace pv::testing
