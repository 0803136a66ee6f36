// The investment performance report: one line per investment held in the
// report's accounts over its period, and a total, in one currency or
// converted to the base currency. Exact decimals; pure, any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "core/investment_performance.h"
#include "core/period.h"

namespace pv {

class BaseConverter;
struct Investment;
struct InvestmentTransaction;

struct PerformanceRow {
  QString name;
  QString symbol;
  std::optional<qint64> currencyId;
  Decimal price;  // values the shares held
  InvestmentPerformance performance;

  friend bool operator==(const PerformanceRow&, const PerformanceRow&) = default;
};

struct PerformanceReport {
  std::vector<PerformanceRow> rows;
  std::optional<InvestmentPerformance> total;  // none without rows, or several currencies and no base
  std::optional<qint64> currencyId;            // of the total
  std::vector<qint64> fallbackCurrencyIds;     // converted at 1 for the total, first met first

  friend bool operator==(const PerformanceReport&, const PerformanceReport&) = default;
};

// The performance with the share count kept and every amount converted.
template <class Convert>
[[nodiscard]] InvestmentPerformance _converted(const InvestmentPerformance& p, Convert convert) {
  return {p.shares,
          convert(p.bought),
          convert(p.fees),
          convert(p.sold),
          convert(p.sellFees),
          convert(p.dividends),
          convert(p.shortTermGains),
          convert(p.longTermGains),
          convert(p.reinvested),
          convert(p.marketValue)};
}

// `accountCurrencies`: account id to its effective currency; `accountIds`:
// the report's accounts; `latestPrices`: investment id to its latest quote;
// `range` none: every date. Deleted investments and trades are passed over;
// rows sorted by name then symbol, ignoring case.
[[nodiscard]] PerformanceReport performanceReport(const std::map<qint64, std::optional<qint64>>& accountCurrencies,
                                                  std::span<const qint64> accountIds, BaseConverter& converter,
                                                  const std::map<qint64, Decimal>& latestPrices,
                                                  std::span<const Investment> investments,
                                                  const std::optional<DateRange>& range,
                                                  std::span<const InvestmentTransaction> transactions);

}  // namespace pv
