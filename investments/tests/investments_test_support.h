// Rows and names shared by the investments tests.
#pragma once

#include <QString>

#include "core/enums.h"
#include "database/tables/currencies_table.h"

namespace pv::investments_testing {

using TradeType = InvestmentTransactionType;

// A currency row; the symbol and places as the document would hold them.
inline Currency currencyRow(qint64 id, const QString& code, const QString& symbol = {}, qint64 places = 2) {
  Currency c;
  c.id = id;
  c.code = code;
  c.symbol = symbol;
  c.decimalPlaces = places;
  return c;
}

}  // namespace pv::investments_testing
