// One account's search text and filters, and the pure matching of register
// rows against them. Any thread.
#pragma once

#include <QString>

#include <optional>
#include <set>

#include "core/decimal.h"
#include "core/enums.h"
#include "core/period.h"
#include "database/access/register/register_rows.h"

namespace pv {

struct NumberMarks;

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

struct RegisterQuery {
  QString text{};  // as typed, not trimmed
  std::optional<DateRange> dateRange{};
  std::set<qint64> categoryIds{};
  std::set<qint64> payeeIds{};
  std::set<qint64> tagIds{};
  std::optional<AmountRange> amount{};
  std::set<TransactionState> states{};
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
  std::optional<std::set<qint64>> categoryIds{};
  std::optional<std::set<qint64>> payeeIds{};
  std::optional<std::set<qint64>> tagIds{};
  std::optional<AmountRange> amount{};
  std::optional<std::set<TransactionState>> states{};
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

// An empty query examines no row and gives the very list it was given. A
// row passes a query exactly when a one-row list of it does. `marks` reads
// the search text as an amount.
[[nodiscard]] RegisterQueryResult applyRegisterQuery(const RegisterRowList& rows, const RegisterQuery& query,
                                                     const NumberMarks& marks);

}  // namespace pv
