// LegacyDocument: the legacy edition's data in one neutral, read-only form,
// whatever it was read from (the JSON export, the XML export, the data
// file). Built from a JSON-shaped map; an immutable value, safe to share
// between threads once built.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/json_text.h"
#include "import/legacy/legacy_records.h"

namespace pv {

// Lists and objects nested deeper than this are refused (LegacyFormatError)
// before anything walks them: the readers, the blanking and the writer of
// JSON text all recurse. Real exports nest five or six levels.
inline constexpr int kLegacyNestingLimit = 256;

// How deeply lists and objects nest in the value (0 for a scalar, 1 for a
// flat list or map), counting no further than limit + 1. Does not recurse.
[[nodiscard]] int legacyNestingDepth(const OrderedJson& value, int limit = kLegacyNestingLimit);

class LegacyDocument {
 public:
  // Reads the document from its map's keys. Never refuses a value; throws
  // LegacyFormatError when the map nests past kLegacyNestingLimit or holds a
  // number with no 64-bit whole part under a whole-number key. Copying a map
  // deeper than the limit would itself recurse: move it in.
  [[nodiscard]] static LegacyDocument fromJson(OrderedJson map);

  std::vector<LegacyCurrency> currencies;
  std::vector<LegacyAccountGroup> accountGroups;
  std::vector<LegacyAccount> accounts;
  std::vector<LegacyPayee> payees;
  std::vector<LegacyCategory> categories;
  std::vector<LegacyTransaction> transactions;
  std::vector<LegacyExchangeRate> exchangeRates;
  std::vector<LegacyBank> banks;
  std::vector<LegacyTag> tags;
  std::vector<LegacyBill> bills;
  std::vector<LegacyInvestment> investments;
  std::vector<LegacyBudgetLimit> budgetLimits;
  LegacyId baseCurrencyId;  // "UserSettings" then "CurrencyID"

  // The raw lists, passed through uninterpreted: always arrays.
  [[nodiscard]] const OrderedJson& importRules() const { return *importRules_; }
  [[nodiscard]] const OrderedJson& favouriteReports() const { return *favouriteReports_; }
  [[nodiscard]] const OrderedJson& transactionCategories() const { return *transactionCategories_; }
  [[nodiscard]] const OrderedJson& receipts() const { return *receipts_; }
  // "UserSettings" when it is an object, else an empty object.
  [[nodiscard]] const OrderedJson& userSettings() const { return *userSettings_; }
  // The map the document was read from, unchanged.
  [[nodiscard]] const OrderedJson& sourceMap() const { return *sourceMap_; }

  // The fiscal year's first month (1 to 12) and day (1 to 31, not checked
  // against the month); both none unless both were readable and in range.
  [[nodiscard]] std::optional<int> fiscalYearMonth() const { return fiscalYearMonth_; }
  [[nodiscard]] std::optional<int> fiscalYearDay() const { return fiscalYearDay_; }

 private:
  LegacyDocument() = default;

  // The parts point into the shared source map (or at empty values of
  // their own), so a copy of the document copies no JSON.
  std::shared_ptr<const OrderedJson> sourceMap_;
  std::shared_ptr<const OrderedJson> importRules_;
  std::shared_ptr<const OrderedJson> favouriteReports_;
  std::shared_ptr<const OrderedJson> transactionCategories_;
  std::shared_ptr<const OrderedJson> receipts_;
  std::shared_ptr<const OrderedJson> userSettings_;
  std::optional<int> fiscalYearMonth_;
  std::optional<int> fiscalYearDay_;
};

}  // namespace pv
