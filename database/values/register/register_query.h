// One account's search text and filters, and what a query of them gives.
// The matching of register rows against them is in
// database/access/register/register_query.h. Any thread.
#pragma once

#include <QString>

#include <optional>

#include "core/decimal.h"
#include "core/insertion_ordered_set.h"
#include "core/enums.h"
#include "core/period.h"
#include "database/values/register/register_rows.h"

namespace pv {

enum class TypeFilter { any, deposits, withdrawals, transfers };

// Inclusive bounds on a row's magnitude; a range without bounds filters
// nothing.
struct AmountRange {
  std::optional<Decimal> min{};
  std::optional<Decimal> max{};
  [[nodiscard]] bool hasBound() const { return min.has_value() || max.has_value(); }
  friend bool operator==(const AmountRange&, const AmountRange&) = default;
};

struct RegisterQueryEdit;

// The id and state sets keep the order things were chosen in, which the
// filter chips show.
using RegisterIdSet = InsertionOrderedSet<qint64>;
using RegisterStateSet = InsertionOrderedSet<TransactionState>;

struct RegisterQuery {
  QString text{};  // as typed, not trimmed
  std::optional<DateRange> dateRange{};
  RegisterIdSet categoryIds{};
  RegisterIdSet payeeIds{};
  RegisterIdSet tagIds{};
  std::optional<AmountRange> amount{};
  RegisterStateSet states{};
  TypeFilter type = TypeFilter::any;
  bool unreconciledOnly = false;

  // Blank text counts as none.
  [[nodiscard]] bool isEmpty() const;
  // The filters set, 0 to 8; the text never counts.
  [[nodiscard]] int activeFilterCount() const;
  [[nodiscard]] RegisterQuery copyWith(const RegisterQueryEdit& edit) const;
  friend bool operator==(const RegisterQuery&, const RegisterQuery&) = default;
};

// What copyWith changes: a member left none keeps the query's value; the
// two clear flags remove the date range and the amount filter.
struct RegisterQueryEdit {
  std::optional<QString> text{};
  std::optional<DateRange> dateRange{};
  std::optional<RegisterIdSet> categoryIds{};
  std::optional<RegisterIdSet> payeeIds{};
  std::optional<RegisterIdSet> tagIds{};
  std::optional<AmountRange> amount{};
  std::optional<RegisterStateSet> states{};
  std::optional<TypeFilter> type{};
  std::optional<bool> unreconciledOnly{};
  bool clearDateRange = false;
  bool clearAmount = false;
};

struct RegisterQueryResult {
  RegisterRowList rows{};  // the matches in input order
  int count = 0;
  Decimal net{};  // deposits minus withdrawals of the matches
};

}  // namespace pv
