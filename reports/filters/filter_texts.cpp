#include "reports/filters/filter_texts.h"

#include <QStringList>

namespace pv {

namespace {

QString counted(const char* caption, std::size_t count) {
  return QString::fromLatin1(caption) + QStringLiteral(" (") + QString::number(count) + u')';
}

}  // namespace

QString customRangeLabel(const Period& period, QDate today, int fiscalMonth, int fiscalDay,
                         const std::function<QString(const QDate&)>& shortDate) {
  const DateRange range = period.resolve(today, PeriodContext{.fiscalMonth = fiscalMonth, .fiscalDay = fiscalDay});
  return shortDate(range.start()) + QStringLiteral(" \u2013 ") + shortDate(range.end());
}

std::optional<QString> activeFilterNames(const std::function<QString(const QString&)>& filterLine,
                                         const ReportFilterCriteria& criteria, bool closedAccountExists,
                                         const std::set<ReportFilter>& applicable) {
  QStringList pieces;
  for (const ReportFilter filter : activeFilters(criteria, closedAccountExists, applicable)) {
    switch (filter) {
      case ReportFilter::accounts:
        pieces << counted("Accounts", criteria.accountIds.size());
        break;
      case ReportFilter::categories:
        pieces << counted("Categories", criteria.categoryIds.size());
        break;
      case ReportFilter::payees:
        pieces << counted("Payees", criteria.payeeIds.size());
        break;
      case ReportFilter::tags:
        pieces << counted("Tags", criteria.tagIds.size());
        break;
      case ReportFilter::text:
        pieces << QStringLiteral("Text \u201C") + criteria.text.trimmed() + QStringLiteral("\u201D");
        break;
      case ReportFilter::closedAccounts:
        pieces << QStringLiteral("No closed accounts");
        break;
    }
  }
  if (pieces.isEmpty()) return std::nullopt;
  return filterLine(pieces.join(QStringLiteral(" \u00B7 ")));
}

ReportCriteria withoutFilters(const ReportFilterCriteria& criteria, const std::set<ReportFilter>& applicable) {
  ReportFilterCriteria cleared = criteria;
  for (const ReportFilter filter : applicable) {
    switch (filter) {
      case ReportFilter::accounts:
        cleared.useAccountsFilter = false;
        cleared.accountIds.clear();
        break;
      case ReportFilter::categories:
        cleared.useCategoriesFilter = false;
        cleared.categoryIds.clear();
        break;
      case ReportFilter::payees:
        cleared.usePayeesFilter = false;
        cleared.payeeIds.clear();
        break;
      case ReportFilter::tags:
        cleared.useTagsFilter = false;
        cleared.tagIds.clear();
        break;
      case ReportFilter::text:
        cleared.text.clear();
        break;
      case ReportFilter::closedAccounts:
        cleared.includeClosedAccounts = true;
        break;
    }
  }
  return makeCriteria(std::move(cleared));
}

}  // namespace pv
