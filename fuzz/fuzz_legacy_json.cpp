// The legacy JSON export: its reader, the re-reading of a kept copy and the
// stash text made from what was read.
// Reading may throw LegacyFormatError and nothing else; readKeptExport never
// throws and reads a copy that opens with "{" exactly when the reader does;
// the stash of a read document reads back, and holds no credential value;
// the mapping of every read document never throws, and every reference in
// its plan (but a bill's tags) names a planned record.
// The marks and places bytes are not used; flag 1 makes the stash as for an
// import without raw text (an XML export or a data file).
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "fuzz/fuzz_support.h"
#include "import/legacy/import_plan.h"
#include "import/legacy/import_stash.h"
#include "import/legacy/legacy_mapping.h"
#include "import/legacy/legacy_format_error.h"
#include "import/legacy/legacy_json.h"

namespace {

std::optional<pv::LegacyDocument> readOrNone(const QString& text) {
  try {
    return pv::readLegacyJson(text);
  } catch (const pv::LegacyFormatError&) {
    return std::nullopt;
  }
}

using Ids = std::unordered_set<qint64>;

template <class Record, class Id>
Ids idsOf(const std::vector<Record>& records, Id id) {
  Ids ids;
  for (const Record& r : records) ids.insert(id(r));
  return ids;
}

bool names(const Ids& ids, const std::optional<qint64>& id) { return !id || ids.contains(*id); }

// Whether every legacy-id reference of the plan names a planned record.
bool referencesResolve(const pv::ImportPlan& plan) {
  const auto legacyId = [](const auto& r) { return r.legacyId; };
  const Ids currencies = idsOf(plan.currencies, legacyId);
  const Ids groups = idsOf(plan.accountGroups, legacyId);
  const Ids banks = idsOf(plan.banks, legacyId);
  const Ids accounts = idsOf(plan.accounts, legacyId);
  const Ids payees = idsOf(plan.payees, legacyId);
  const Ids categories = idsOf(plan.categories, legacyId);
  const Ids tags = idsOf(plan.tags, legacyId);
  const Ids investments = idsOf(plan.investments, legacyId);
  bool ok = names(currencies, plan.baseCurrencyLegacyId);
  for (const pv::PlanAccount& a : plan.accounts) {
    ok = ok && names(currencies, a.currencyLegacyId) && names(groups, a.groupLegacyId) && names(banks, a.bankLegacyId);
  }
  for (const pv::PlanPayee& p : plan.payees) ok = ok && names(categories, p.defaultCategoryLegacyId);
  for (const pv::PlanExchangeRate& r : plan.exchangeRates) {
    ok = ok && currencies.contains(r.fromCurrencyLegacyId) && currencies.contains(r.toCurrencyLegacyId);
  }
  for (const pv::PlanInvestment& i : plan.investments) ok = ok && names(currencies, i.currencyLegacyId);
  for (const pv::PlanInvestmentTransaction& t : plan.investmentTransactions) {
    ok = ok && investments.contains(t.investmentLegacyId) && accounts.contains(t.accountLegacyId);
  }
  for (const pv::PlanBudgetLimitEntry& b : plan.budgetLimits) ok = ok && categories.contains(b.categoryLegacyId);
  const auto splitsResolve = [&](const std::vector<pv::PlanSplit>& splits) {
    bool all = true;
    for (const pv::PlanSplit& s : splits) {
      all = all && names(categories, s.categoryLegacyId) && names(accounts, s.transferAccountLegacyId);
    }
    return all;
  };
  for (const pv::PlanTransaction& t : plan.transactions) {
    ok = ok && accounts.contains(t.accountLegacyId) && names(payees, t.payeeLegacyId) &&
         names(categories, t.categoryLegacyId) && names(accounts, t.transferAccountLegacyId) &&
         splitsResolve(t.splits) && !t.amount.isNegative();
    for (const qint64 tag : t.tagLegacyIds) ok = ok && tags.contains(tag);
  }
  for (const pv::PlanBill& b : plan.bills) {
    ok = ok && accounts.contains(b.accountLegacyId) && names(payees, b.payeeLegacyId) &&
         names(categories, b.categoryLegacyId) && names(accounts, b.transferAccountLegacyId) &&
         splitsResolve(b.splits) && !b.amount.isNegative();
  }
  return ok;
}

bool opensWithBrace(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF))) ++i;
  return i < text.size() && text[i] == u'{';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const std::optional<pv::LegacyDocument> document = readOrNone(in.text);
    const std::optional<pv::LegacyDocument> kept = pv::readKeptExport(in.text);
    pv::fuzz::check(kept.has_value() == (document.has_value() && opensWithBrace(in.text)),
                    "readKeptExport and readLegacyJson disagree", in.text);
    if (!document) return;

    const QString raw = in.flag(1) ? QString() : in.text;
    const QString stash = pv::legacyStashPayload(*document, raw);
    const std::optional<pv::LegacyDocument> back = readOrNone(stash);
    pv::fuzz::check(back.has_value(), "the stash does not read back", stash);
    pv::fuzz::check(!pv::holdsCredentialValue(back->sourceMap()), "the stash holds a credential value", stash);

    const pv::ImportPlan plan = pv::mapLegacyDocument(*document, {}, raw);
    pv::fuzz::check(referencesResolve(plan), "a planned reference names no planned record", in.text);
    pv::fuzz::check(plan.stashPayload == stash, "the plan's stash is not the import's", in.text);
  });
  return 0;
}
