// A report grid of register-like cells for the export and print benchmarks:
// seven columns, texts the HTML writer escapes, a subtotal row every tenth row.
#pragma once

#include <QLatin1Char>
#include <QString>
#include <QStringList>

#include <cstddef>

#include "reports/grid/report_grid.h"

namespace pv::bench {

inline ReportGrid registerLikeGrid(int rows) {
  ReportGrid grid{.headers = {"Date", "Number", "Payee", "Category", "Memo", "Amount", "Balance"},
                  .numeric = {false, false, false, false, false, true, true}};
  grid.rows.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    grid.rows.push_back({QStringLiteral("2026-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                         QString::number(1000 + i), QStringLiteral("Payee \"%1\" & Co").arg(i % 500),
                         QStringLiteral("Food:Groceries <%1>").arg(i % 40), QStringLiteral("memo for line %1").arg(i),
                         QStringLiteral("-%1.%2").arg(i % 900).arg(i % 100, 2, 10, QLatin1Char('0')),
                         QStringLiteral("%1,%2.50").arg(i / 1000).arg(i % 1000, 3, 10, QLatin1Char('0'))});
    if (i % 10 == 9) grid.subtotalRows.insert(i);
  }
  grid.totals = QStringList{"Total", "", "", "", "", "-1,234.00", ""};
  return grid;
}

}  // namespace pv::bench
