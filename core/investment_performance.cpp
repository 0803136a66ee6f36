#include "core/investment_performance.h"

#include "core/rational.h"

namespace pv {

Decimal InvestmentPerformance::cost() const { return bought + fees; }

Decimal InvestmentPerformance::income() const {
  return sold - sellFees + dividends + shortTermGains + longTermGains;
}

Decimal InvestmentPerformance::gain() const { return income() - cost() + marketValue - reinvested; }

std::optional<Decimal> InvestmentPerformance::gainPercent() const {
  const Decimal base = cost();
  if (base.isZero()) return std::nullopt;
  return (Decimal(100) * gain() / base).toDecimal(kGainPercentPlaces);
}

InvestmentPerformance InvestmentPerformance::total(std::span<const InvestmentPerformance> performances) {
  InvestmentPerformance sum;
  for (const auto& p : performances) {
    sum.shares += p.shares;
    sum.bought += p.bought;
    sum.fees += p.fees;
    sum.sold += p.sold;
    sum.sellFees += p.sellFees;
    sum.dividends += p.dividends;
    sum.shortTermGains += p.shortTermGains;
    sum.longTermGains += p.longTermGains;
    sum.reinvested += p.reinvested;
    sum.marketValue += p.marketValue;
  }
  return sum;
}

InvestmentPerformance performanceByInvestments(const Decimal& currentPrice,
                                               std::span<const PerformanceEntry> entries) {
  using T = InvestmentTransactionType;
  InvestmentPerformance p;
  for (const PerformanceEntry& e : entries) {
    switch (e.type) {
      case T::buy:
        p.shares += e.count;
        p.bought += e.count * e.price;
        p.fees += e.commission;
        break;
      case T::sell:
        p.shares -= e.count;
        p.sold += e.count * e.price;
        p.sellFees += e.commission;
        break;
      case T::dividend:
        p.dividends += e.dividend;
        p.fees += e.commission;
        break;
      case T::reinvest:
        p.shares += e.count;
        p.dividends += e.dividend;
        p.reinvested += e.dividend;
        p.fees += e.commission;
        break;
      case T::add:
        p.shares += e.count;
        p.fees += e.commission;
        break;
      case T::remove:
        p.shares -= e.count;
        break;
      case T::shortTermCapitalGain:
        p.shortTermGains += e.dividend;
        p.fees += e.commission;
        break;
      case T::longTermCapitalGain:
        p.longTermGains += e.dividend;
        p.fees += e.commission;
        break;
      case T::reinvestShortTermCapitalGain:
        p.shares += e.count;
        p.shortTermGains += e.dividend;
        p.reinvested += e.dividend;
        p.fees += e.commission;
        break;
      case T::reinvestLongTermCapitalGain:
        p.shares += e.count;
        p.longTermGains += e.dividend;
        p.reinvested += e.dividend;
        p.fees += e.commission;
        break;
    }
  }
  p.marketValue = p.shares * currentPrice;
  return p;
}

}  // namespace pv
