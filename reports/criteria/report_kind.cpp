#include "reports/criteria/report_kind.h"

#include <array>

namespace pv {
namespace {

struct KindInfo {
  const char* title;
  const char* group;
  PeriodType defaultPeriod;
};

constexpr std::array<ReportKind, 13> kKinds = {
    ReportKind::account,         ReportKind::cashflow,       ReportKind::last30Days,
    ReportKind::transactions,    ReportKind::category,       ReportKind::subcategory,
    ReportKind::categoryByMonth, ReportKind::subcategoryByMonth, ReportKind::payee,
    ReportKind::payeeByMonth,    ReportKind::budgetCategory, ReportKind::budgetSubcategory,
    ReportKind::performanceByInvestments,
};

// Indexed by the kind's position.
constexpr std::array<KindInfo, 13> kInfo = {{
    {"Account balances", "General", PeriodType::currentYear},
    {"Cash flow", "General", PeriodType::currentYear},
    {"Last 30 days transactions", "General", PeriodType::currentYear},
    {"Transactions", "General", PeriodType::currentYear},
    {"Spending by category", "Category", PeriodType::currentYear},
    {"Spending by subcategory", "Category", PeriodType::currentYear},
    {"Category by month", "Category", PeriodType::currentYear},
    {"Subcategory by month", "Category", PeriodType::currentYear},
    {"Spending by payee", "Payee", PeriodType::currentYear},
    {"Payee by month", "Payee", PeriodType::currentYear},
    {"Budget by category", "Budget", PeriodType::currentMonth},
    {"Budget by subcategory", "Budget", PeriodType::currentMonth},
    {"Performance by investments", "Investment reports", PeriodType::allDates},
}};

const KindInfo& infoOf(ReportKind kind) { return kInfo.at(static_cast<std::size_t>(kind)); }

}  // namespace

std::span<const ReportKind> reportKinds() { return kKinds; }

QString title(ReportKind kind) { return QString::fromUtf8(infoOf(kind).title); }

QString group(ReportKind kind) { return QString::fromUtf8(infoOf(kind).group); }

Period defaultPeriod(ReportKind kind) { return Period(infoOf(kind).defaultPeriod); }

std::optional<Period> fixedPeriodOn(ReportKind kind, QDate today) {
  if (kind != ReportKind::last30Days) return std::nullopt;
  return Period(PeriodType::customDates, today.addDays(-30), today);
}

}  // namespace pv
