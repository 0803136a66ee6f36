// The removable chips of the register's search bar: one per active part of
// an account's query, in a fixed order, and the query that removing one
// leaves. Pure; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "database/values/accounts/account_money_style.h"
#include "database/values/register/register_query.h"

namespace pv {

class AppLocalizations;
struct Category;
struct Payee;
struct Tag;

enum class FilterChipKind { search, date, type, states, unreconciled, amount, categories, payees, tags };

struct FilterChip {
  FilterChipKind kind = FilterChipKind::search;
  QString label{};
  friend bool operator==(const FilterChip&, const FilterChip&) = default;
};

// What the chips' words are made of: the lists as loaded now (empty while
// loading), the date format, the account's money style (none while
// pending) and the moment's day with the fiscal year start.
struct FilterChipInputs {
  const AppLocalizations* catalogue = nullptr;
  std::span<const Category> categories{};
  std::span<const Payee> payees{};
  std::span<const Tag> tags{};
  LoftdeskDateFormat dateFormat{};
  std::optional<MoneyStyle> moneyStyle{};
  QDate today{};
  FiscalYearStart fiscalStart{};
};

// Names follow the order the ids were chosen; an id not among the lists
// shows as "#" and the id.
[[nodiscard]] std::vector<FilterChip> filterChips(const RegisterQuery& query, const FilterChipInputs& inputs);
// The query without that chip's part.
[[nodiscard]] RegisterQuery withoutChip(const RegisterQuery& query, FilterChipKind kind);
// "register-chip-" and the kind: "search", "date", "type", ...
[[nodiscard]] QString chipObjectName(FilterChipKind kind);

}  // namespace pv
