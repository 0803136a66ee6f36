#include "import/legacy/legacy_document.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "import/legacy/internal/legacy_values.h"
#include "import/legacy/legacy_format_error.h"

namespace pv {

using legacy::field;

namespace {

// The value under `key` when it is of the kind wanted, sharing the source's
// ownership; otherwise an empty value of that kind.
std::shared_ptr<const OrderedJson> partOf(const std::shared_ptr<const OrderedJson>& source, const char* key,
                                          OrderedJson::value_t kind) {
  const OrderedJson& value = field(*source, key);
  if (value.type() == kind) return {source, &value};
  return std::make_shared<const OrderedJson>(kind);
}

std::optional<int> inRange(const std::optional<qint64>& n, int low, int high) {
  if (!n || *n < low || *n > high) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

int legacyNestingDepth(const OrderedJson& value, int limit) {
  // Depth-first over an explicit stack, so that the walk itself cannot
  // overflow the call stack.
  std::vector<std::pair<const OrderedJson*, int>> pending{{&value, 0}};
  int deepest = 0;
  while (!pending.empty()) {
    const auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    const int inner = depth + 1;
    if (inner > deepest) deepest = inner;
    if (deepest > limit) return deepest;
    for (const OrderedJson& element : *current) {
      if (element.is_structured()) pending.emplace_back(&element, inner);
    }
  }
  return deepest;
}

LegacyDocument LegacyDocument::fromJson(OrderedJson map) {
  if (legacyNestingDepth(map) > kLegacyNestingLimit) {
    throw LegacyFormatError("The export nests its lists and objects too deeply to read.");
  }
  LegacyDocument doc;
  doc.sourceMap_ = std::make_shared<const OrderedJson>(std::move(map));
  const OrderedJson& top = *doc.sourceMap_;

  doc.currencies = legacy::recordsOf<LegacyCurrency>(field(top, "Currencies"));
  for (const OrderedJson* group : legacy::objList(field(top, "AccountGroups"))) {
    doc.accountGroups.push_back({legacy::uid(field(*group, "UID")), legacy::intN(field(*group, "ID")),
                                 legacy::str(field(*group, "Name"))});
  }
  doc.accounts = legacy::recordsOf<LegacyAccount>(field(top, "Accounts"));
  doc.payees = legacy::recordsOf<LegacyPayee>(field(top, "Payees"));
  doc.categories = legacy::recordsOf<LegacyCategory>(field(top, "Categories"));
  doc.transactions = legacy::recordsOf<LegacyTransaction>(field(top, "Transactions"));
  doc.exchangeRates = legacy::recordsOf<LegacyExchangeRate>(field(top, "ExchangeRates"));
  doc.banks = legacy::recordsOf<LegacyBank>(field(top, "Banks"));
  doc.tags = legacy::recordsOf<LegacyTag>(field(top, "Tags"));
  doc.bills = legacy::recordsOf<LegacyBill>(field(top, "Bills"));
  doc.investments = legacy::recordsOf<LegacyInvestment>(field(top, "Investments"));
  doc.importRules_ = partOf(doc.sourceMap_, "ImportRules", OrderedJson::value_t::array);
  doc.favouriteReports_ = partOf(doc.sourceMap_, "FavoriteReports", OrderedJson::value_t::array);
  doc.transactionCategories_ = partOf(doc.sourceMap_, "TransactionCategories", OrderedJson::value_t::array);
  doc.receipts_ = partOf(doc.sourceMap_, "Receipts", OrderedJson::value_t::array);
  for (const OrderedJson* limit : legacy::objList(field(top, "BudgetLimits"))) {
    doc.budgetLimits.push_back({legacy::refId(field(*limit, "CategoryID")), legacy::date(field(*limit, "Month")),
                                legacy::money(field(*limit, "Limit"))});
  }
  doc.userSettings_ = partOf(doc.sourceMap_, "UserSettings", OrderedJson::value_t::object);

  const OrderedJson& settings = *doc.userSettings_;
  doc.baseCurrencyId = legacy::refId(field(settings, "CurrencyID"));
  const std::optional<int> month = inRange(legacy::intN(field(settings, "FiscalYearMonth")), 1, 12);
  const std::optional<int> day = inRange(legacy::intN(field(settings, "FiscalYearDay")), 1, 31);
  if (month && day) {
    doc.fiscalYearMonth_ = month;
    doc.fiscalYearDay_ = day;
  }
  return doc;
}

}  // namespace pv
