// The tax pack: the business trips of a period, one row each with the
// deduction by the chosen jurisdiction's rates, and a total row; its CSV
// file's suggested name. Pure; any thread.
#pragma once

#include <QHash>
#include <QString>

#include <vector>

#include "mileage/model/mileage_values.h"
#include "reports/grid/report_grid.h"

namespace pv {
struct MoneyStyle;
}

namespace pv::mileage {

// Date, Vehicle, Purpose, Distance, Deduction: the business trips earliest
// first, a trip without a rate marked "no matching rate", and "Total: " with
// the sum. A text cell that a spreadsheet would run as a formula (leading
// "=", "+", "-" or "@") starts with an apostrophe.
[[nodiscard]] ReportGrid buildTaxPackGrid(const QString& jurisdiction, const std::vector<MileageRate>& rates,
                                          const MoneyStyle& style, const std::vector<Trip>& trips,
                                          const QHash<QString, QString>& vehicleNames);

// "mileage-tax-pack-<jurisdiction>.csv", the jurisdiction with path
// separators, control characters and leading dots replaced by "_".
[[nodiscard]] QString taxPackFileName(const QString& jurisdiction);

}  // namespace pv::mileage
