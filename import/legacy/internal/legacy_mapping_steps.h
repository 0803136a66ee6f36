// The working state of one mapping call and the steps that map the legacy
// transactions and bills. Internal to the legacy mapping.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/enums.h"
#include "import/legacy/import_plan.h"

namespace pv {

class LegacyDocument;

namespace legacy_mapping {

// Legacy ids of the records of one list that have one.
class KnownIds {
 public:
  void add(const std::optional<qint64>& id) {
    if (id) ids_.insert(*id);
  }
  [[nodiscard]] bool has(qint64 id) const { return ids_.contains(id); }
  // Present and known.
  [[nodiscard]] bool resolves(const std::optional<qint64>& id) const { return id && has(*id); }

 private:
  std::unordered_set<qint64> ids_;
};

struct Known {
  KnownIds currencies;
  KnownIds accountGroups;
  KnownIds accounts;
  KnownIds payees;
  KnownIds categories;
  KnownIds banks;
  KnownIds tags;
  KnownIds investments;
};

// The plan's lists while the steps fill them.
struct PlanDraft {
  std::vector<PlanCurrency> currencies;
  std::vector<PlanAccountGroup> accountGroups;
  std::vector<PlanBank> banks;
  std::vector<PlanAccount> accounts;
  std::vector<PlanPayee> payees;
  std::vector<PlanCategory> categories;
  std::vector<PlanTransaction> transactions;
  std::vector<PlanBill> bills;
  std::vector<PlanTag> tags;
  std::vector<PlanExchangeRate> exchangeRates;
  std::vector<PlanInvestment> investments;
  std::vector<PlanInvestmentTransaction> investmentTransactions;
  std::vector<PlanBudgetLimitEntry> budgetLimits;
  std::optional<qint64> baseCurrencyLegacyId;
};

struct Mapping {
  Known known;
  QStringList warnings;
  CountMap stashed;
  PlanDraft plan;

  void warn(const QString& text) { warnings.push_back(text); }
  void stash(const QString& key) { stashed.add(key); }
};

// "null" for an absent value.
[[nodiscard]] QString idText(const std::optional<qint64>& id);
// Exact plain decimal text: no exponent, no grouping, no trailing zeros.
[[nodiscard]] QString plainDecimalText(const Decimal& value);

// Whether the enumeration has a value with this code.
template <class E>
[[nodiscard]] bool hasCode(qint64 code) {
  for (const auto& v : codedValues<E>()) {
    if (v.code == code) return true;
  }
  return false;
}

inline constexpr qint64 kWithoutId = qint64{1} << 30;

// Pointers to the records in ascending legacy id, a record without one as
// 2^30; records that tie keep their document order.
template <class Record>
[[nodiscard]] std::vector<const Record*> byId(const std::vector<Record>& records) {
  std::vector<const Record*> sorted;
  sorted.reserve(records.size());
  for (const Record& record : records) sorted.push_back(&record);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Record* a, const Record* b) {
    return a->id.value_or(kWithoutId) < b->id.value_or(kWithoutId);
  });
  return sorted;
}

// Step 13: the legacy transactions in ascending legacy id.
void mapTransactions(const LegacyDocument& document, Mapping& mapping);
// Step 14: the legacy bills in document order.
void mapBills(const LegacyDocument& document, Mapping& mapping);

}  // namespace legacy_mapping
}  // namespace pv
