// The words around the report filters: the label of a custom period, the
// line that names the filters in force and the criteria its "Clear filters"
// stores. Pure; any thread. The catalogue lies above this library, so its
// messages come in as functions.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <set>

#include "reports/criteria/report_filter_criteria.h"

namespace pv {

// The first and the last day of the period resolved on `today`, each in the
// short form of the user's date order, joined by " – " (en dash).
[[nodiscard]] QString customRangeLabel(const Period& period, QDate today, int fiscalMonth, int fiscalDay,
                                       const std::function<QString(const QDate&)>& shortDate);

// "Filtered by: " (through `filterLine`, the catalogue's reportsFilterLine)
// and the active filters' pieces joined by " · "; none with no filter in
// force.
[[nodiscard]] std::optional<QString> activeFilterNames(const std::function<QString(const QString&)>& filterLine,
                                                       const ReportFilterCriteria& criteria,
                                                       bool closedAccountExists,
                                                       const std::set<ReportFilter>& applicable);

// The criteria with each applicable filter cleared (closed accounts back
// in); period, date filter and options stay.
[[nodiscard]] ReportCriteria withoutFilters(const ReportFilterCriteria& criteria,
                                            const std::set<ReportFilter>& applicable);

}  // namespace pv
