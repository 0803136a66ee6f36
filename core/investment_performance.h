// Performance totals of one investment (bought, sold, income, reinvested,
// market value) and the cost, income, gain and gain percentage derived from
// them. Exact decimal arithmetic; pure, callable from any thread.
#pragma once

#include <optional>
#include <span>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

// The gain percentage is cut to this many places when it does not terminate.
inline constexpr int kGainPercentPlaces = 12;

struct PerformanceEntry {
  InvestmentTransactionType type = InvestmentTransactionType::buy;
  Decimal count;
  Decimal price;
  Decimal commission;
  Decimal dividend;  // cash of a dividend, a capital-gain distribution or a reinvestment
};

struct InvestmentPerformance {
  Decimal shares;
  Decimal bought;          // Σ count × price of buys
  Decimal fees;            // commissions of every type but sells and removals
  Decimal sold;            // Σ count × price of sells
  Decimal sellFees;        // commissions of sells
  Decimal dividends;       // dividends, reinvested or not
  Decimal shortTermGains;  // short-term distributions, reinvested or not
  Decimal longTermGains;   // long-term distributions, reinvested or not
  Decimal reinvested;      // cash of every reinvesting type
  Decimal marketValue;     // shares × the current price

  // bought + fees.
  [[nodiscard]] Decimal cost() const;
  // sold − sellFees + dividends + shortTermGains + longTermGains.
  [[nodiscard]] Decimal income() const;
  // income − cost + marketValue − reinvested: reinvested cash counts once, as
  // the value of the shares it bought.
  [[nodiscard]] Decimal gain() const;
  // 100 × gain ÷ cost; absent when the cost is zero.
  [[nodiscard]] std::optional<Decimal> gainPercent() const;

  // Field by field sum; all zero for an empty list.
  [[nodiscard]] static InvestmentPerformance total(std::span<const InvestmentPerformance> performances);

  friend bool operator==(const InvestmentPerformance&, const InvestmentPerformance&) = default;
};

[[nodiscard]] InvestmentPerformance performanceByInvestments(const Decimal& currentPrice,
                                                             std::span<const PerformanceEntry> entries);

}  // namespace pv
