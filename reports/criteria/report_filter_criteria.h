// What one report covers: its period, the account, category, payee and tag
// filters, a search text and three display options. A criteria value is
// immutable and handed around as a shared pointer to const; "the same
// criteria" is the same pointer, so the operations that may change nothing
// hand back their input when they do. Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/period.h"

namespace pv {

enum class ReportKind;
struct ReportFilterCriteria;
using ReportCriteria = std::shared_ptr<const ReportFilterCriteria>;

// Replacements for copyWith; a field left empty keeps its value. There is
// no way to clear a field to none, and none to change showSubTotals or
// periodChosen: giving a period marks it chosen.
struct ReportCriteriaChanges {
  std::optional<Period> period = std::nullopt;
  std::optional<bool> useDateFilter = std::nullopt;
  std::optional<bool> useAccountsFilter = std::nullopt;
  std::optional<std::set<qint64>> accountIds = std::nullopt;
  std::optional<bool> useCategoriesFilter = std::nullopt;
  std::optional<std::set<qint64>> categoryIds = std::nullopt;
  std::optional<bool> usePayeesFilter = std::nullopt;
  std::optional<std::set<qint64>> payeeIds = std::nullopt;
  std::optional<bool> useTagsFilter = std::nullopt;
  std::optional<std::set<qint64>> tagIds = std::nullopt;
  std::optional<QString> text = std::nullopt;
  std::optional<bool> includeTransfers = std::nullopt;
  std::optional<bool> includeClosedAccounts = std::nullopt;
  std::optional<bool> hideZeroRows = std::nullopt;
};

// Built by field name; `period` has no default.
struct ReportFilterCriteria {
  Period period;
  bool periodChosen = false;  // picked by the user or a shortcut: survives a change of kind
  bool useDateFilter = true;  // off: all dates
  bool useAccountsFilter = false;
  std::set<qint64> accountIds{};
  bool useCategoriesFilter = false;
  std::set<qint64> categoryIds{};  // every id that is to match, descendants included
  bool usePayeesFilter = false;
  std::set<qint64> payeeIds{};
  bool useTagsFilter = false;
  std::set<qint64> tagIds{};  // at least one must be on the transaction
  QString text{};             // searched in memos and numbers; blank searches nothing
  bool includeTransfers = false;
  bool includeClosedAccounts = true;
  std::optional<bool> showSubTotals = std::nullopt;  // none: the kind's default
  bool hideZeroRows = false;

  [[nodiscard]] ReportCriteria copyWith(const ReportCriteriaChanges& changes) const;

  // True while the filter is off; with it on, none fails and an id must be
  // in the set.
  [[nodiscard]] bool matchesAccount(std::optional<qint64> accountId) const;
  [[nodiscard]] bool matchesCategory(std::optional<qint64> categoryId) const;
  [[nodiscard]] bool matchesPayee(std::optional<qint64> payeeId) const;
  // True while the tag filter is off; else whether the transaction carries
  // one of the chosen tags.
  [[nodiscard]] bool matchesTags(std::span<const qint64> transactionTagIds) const;

  friend bool operator==(const ReportFilterCriteria&, const ReportFilterCriteria&) = default;
};

[[nodiscard]] ReportCriteria makeCriteria(ReportFilterCriteria criteria);

// The criteria every document starts with: the current year, not chosen,
// every other field at its default.
[[nodiscard]] ReportCriteria startCriteria();

// `criteria` itself when its period was chosen or already has the type of
// `period` (custom dates are not compared); else a copy on `period`, not
// chosen.
[[nodiscard]] ReportCriteria withDefaultPeriod(const ReportCriteria& criteria, const Period& period);

// A copy with the subtotal choice replaced, everything else kept.
[[nodiscard]] ReportCriteria withSubtotalsChoice(const ReportCriteria& criteria, std::optional<bool> showSubTotals);

// Drops from each filter that is on the ids of rows that no longer exist; a
// filter left with no id goes off. Tags are pruned only when their ids are
// given. `criteria` itself when nothing was stale.
[[nodiscard]] ReportCriteria prunedCriteria(const ReportCriteria& criteria, const std::set<qint64>& accountIds,
                                            const std::set<qint64>& categoryIds, const std::set<qint64>& payeeIds,
                                            const std::set<qint64>* tagIds = nullptr);

// The filters a user can see as active, in this order.
enum class ReportFilter { accounts, categories, payees, tags, text, closedAccounts };

// The filters the kind offers: accounts and closed accounts for account
// balances and investment performance, all six for the rest.
[[nodiscard]] std::set<ReportFilter> supportedFilters(ReportKind kind);

// The supported filters in force, in ReportFilter order. Closed accounts
// count only while they are left out and one in scope is closed.
[[nodiscard]] std::vector<ReportFilter> activeFilters(const ReportFilterCriteria& criteria, bool anyClosedInScope,
                                                      const std::set<ReportFilter>& supported);

// Whether a report of `kind` shows subtotal lines: only the subcategory,
// subcategory-by-month, budget-by-subcategory and account kinds have them,
// on unless the criteria's choice says otherwise.
struct ReportSubtotalsChoice {
  [[nodiscard]] static bool subtotalsOn(const ReportFilterCriteria& criteria, ReportKind kind);
};

}  // namespace pv
