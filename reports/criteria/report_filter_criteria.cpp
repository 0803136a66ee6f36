#include "reports/criteria/report_filter_criteria.h"

#include <algorithm>
#include <iterator>

#include "reports/criteria/report_kind.h"

namespace pv {
namespace {

template <class T>
void replace(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

bool inSet(bool filterOn, const std::set<qint64>& ids, std::optional<qint64> id) {
  if (!filterOn) return true;
  return id && ids.contains(*id);
}

// One filter's part of a prune: true when its set had stale ids, which it
// then loses; a filter left with nothing goes off.
bool prune(bool& filterOn, std::set<qint64>& ids, const std::set<qint64>& existing) {
  if (!filterOn || std::includes(existing.begin(), existing.end(), ids.begin(), ids.end())) return false;
  std::set<qint64> kept;
  std::set_intersection(ids.begin(), ids.end(), existing.begin(), existing.end(), std::inserter(kept, kept.end()));
  ids = std::move(kept);
  filterOn = !ids.empty();
  return true;
}

}  // namespace

ReportCriteria ReportFilterCriteria::copyWith(const ReportCriteriaChanges& changes) const {
  ReportFilterCriteria copy = *this;
  if (changes.period) {
    copy.period = *changes.period;
    copy.periodChosen = true;  // even the period already in force
  }
  replace(copy.useDateFilter, changes.useDateFilter);
  replace(copy.useAccountsFilter, changes.useAccountsFilter);
  replace(copy.accountIds, changes.accountIds);
  replace(copy.useCategoriesFilter, changes.useCategoriesFilter);
  replace(copy.categoryIds, changes.categoryIds);
  replace(copy.usePayeesFilter, changes.usePayeesFilter);
  replace(copy.payeeIds, changes.payeeIds);
  replace(copy.useTagsFilter, changes.useTagsFilter);
  replace(copy.tagIds, changes.tagIds);
  replace(copy.text, changes.text);
  replace(copy.includeTransfers, changes.includeTransfers);
  replace(copy.includeClosedAccounts, changes.includeClosedAccounts);
  replace(copy.hideZeroRows, changes.hideZeroRows);
  return makeCriteria(std::move(copy));
}

bool ReportFilterCriteria::matchesAccount(std::optional<qint64> accountId) const {
  return inSet(useAccountsFilter, accountIds, accountId);
}

bool ReportFilterCriteria::matchesCategory(std::optional<qint64> categoryId) const {
  return inSet(useCategoriesFilter, categoryIds, categoryId);
}

bool ReportFilterCriteria::matchesPayee(std::optional<qint64> payeeId) const {
  return inSet(usePayeesFilter, payeeIds, payeeId);
}

bool ReportFilterCriteria::matchesTags(std::span<const qint64> transactionTagIds) const {
  if (!useTagsFilter) return true;
  return std::any_of(transactionTagIds.begin(), transactionTagIds.end(),
                     [this](qint64 id) { return tagIds.contains(id); });
}

ReportCriteria makeCriteria(ReportFilterCriteria criteria) {
  return std::make_shared<const ReportFilterCriteria>(std::move(criteria));
}

ReportCriteria startCriteria() { return makeCriteria({.period = Period(PeriodType::currentYear)}); }

ReportCriteria withDefaultPeriod(const ReportCriteria& criteria, const Period& period) {
  if (criteria->periodChosen || criteria->period.type() == period.type()) return criteria;
  ReportFilterCriteria copy = *criteria;
  copy.period = period;
  copy.periodChosen = false;
  return makeCriteria(std::move(copy));
}

ReportCriteria withSubtotalsChoice(const ReportCriteria& criteria, std::optional<bool> showSubTotals) {
  ReportFilterCriteria copy = *criteria;
  copy.showSubTotals = showSubTotals;
  return makeCriteria(std::move(copy));
}

ReportCriteria prunedCriteria(const ReportCriteria& criteria, const std::set<qint64>& accountIds,
                              const std::set<qint64>& categoryIds, const std::set<qint64>& payeeIds,
                              const std::set<qint64>* tagIds) {
  ReportFilterCriteria copy = *criteria;
  bool stale = prune(copy.useAccountsFilter, copy.accountIds, accountIds);
  stale = prune(copy.useCategoriesFilter, copy.categoryIds, categoryIds) || stale;
  stale = prune(copy.usePayeesFilter, copy.payeeIds, payeeIds) || stale;
  if (tagIds != nullptr) stale = prune(copy.useTagsFilter, copy.tagIds, *tagIds) || stale;
  if (!stale) return criteria;
  return makeCriteria(std::move(copy));
}

std::set<ReportFilter> supportedFilters(ReportKind kind) {
  if (kind == ReportKind::account || kind == ReportKind::performanceByInvestments) {
    return {ReportFilter::accounts, ReportFilter::closedAccounts};
  }
  return {ReportFilter::accounts, ReportFilter::categories, ReportFilter::payees,
          ReportFilter::tags,     ReportFilter::text,       ReportFilter::closedAccounts};
}

std::vector<ReportFilter> activeFilters(const ReportFilterCriteria& criteria, bool anyClosedInScope,
                                        const std::set<ReportFilter>& supported) {
  const auto inForce = [&](ReportFilter filter) {
    switch (filter) {
      case ReportFilter::accounts:
        return criteria.useAccountsFilter;
      case ReportFilter::categories:
        return criteria.useCategoriesFilter;
      case ReportFilter::payees:
        return criteria.usePayeesFilter;
      case ReportFilter::tags:
        return criteria.useTagsFilter;
      case ReportFilter::text:
        return !criteria.text.trimmed().isEmpty();
      case ReportFilter::closedAccounts:
        return !criteria.includeClosedAccounts && anyClosedInScope;
    }
    return false;
  };
  std::vector<ReportFilter> active;
  for (const ReportFilter filter : {ReportFilter::accounts, ReportFilter::categories, ReportFilter::payees,
                                    ReportFilter::tags, ReportFilter::text, ReportFilter::closedAccounts}) {
    if (supported.contains(filter) && inForce(filter)) active.push_back(filter);
  }
  return active;
}

bool ReportSubtotalsChoice::subtotalsOn(const ReportFilterCriteria& criteria, ReportKind kind) {
  switch (kind) {
    case ReportKind::subcategory:
    case ReportKind::subcategoryByMonth:
    case ReportKind::budgetSubcategory:
    case ReportKind::account:
      return criteria.showSubTotals.value_or(true);
    default:
      return false;
  }
}

}  // namespace pv
