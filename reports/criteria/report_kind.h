// The thirteen report kinds: what each computes, its title and catalogue
// group, and the period it starts on. Pure values; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <span>

#include "core/period.h"

namespace pv {

// The report picker lists the kinds in this order.
enum class ReportKind {
  account,
  cashflow,
  last30Days,
  transactions,
  category,
  subcategory,
  categoryByMonth,
  subcategoryByMonth,
  payee,
  payeeByMonth,
  budgetCategory,
  budgetSubcategory,
  performanceByInvestments,
};

// Every kind, in order.
[[nodiscard]] std::span<const ReportKind> reportKinds();

// The picker's text and the report's heading ("Spending by category").
[[nodiscard]] QString title(ReportKind kind);
// The catalogue heading the kind is listed under ("General", "Budget").
[[nodiscard]] QString group(ReportKind kind);
// The period a report of this kind starts on, no custom dates.
[[nodiscard]] Period defaultPeriod(ReportKind kind);
// For last30Days the 31 days ending on `today` (custom dates, both ends
// included); no period for the other kinds.
[[nodiscard]] std::optional<Period> fixedPeriodOn(ReportKind kind, QDate today);

}  // namespace pv
