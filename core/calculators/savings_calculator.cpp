#include "core/calculators/savings_calculator.h"

#include <cmath>

#include "core/calculators/calc_dates.h"

namespace pv {

SavingsResult calculateSavings(int months, const QDate& startDate, double annualRatePercent,
                               double monthlyDeposit, double openingBalance) {
  SavingsResult result;
  if (months < 0) {
    result.finalBalance = openingBalance;
    return result;
  }
  const double m = annualRatePercent / 100 / 12;
  double balance = openingBalance;
  QDate date = startDate;
  result.rows.reserve(static_cast<std::size_t>(months) + 1);
  for (int i = 1; i <= months; ++i) {
    const double interest = i == 1 ? 0.0 : m * balance;
    balance += interest + monthlyDeposit;
    result.rows.push_back({i, date, monthlyDeposit, interest, balance});
    result.totalInterest += interest;
    date = calcNextMonth(date);
  }
  const double closingInterest = months == 0 ? 0.0 : m * balance;
  balance += closingInterest;
  result.rows.push_back({std::nullopt, date, std::nullopt, closingInterest, balance});
  result.totalInterest += closingInterest;
  result.finalBalance = balance;
  return result;
}

bool SavingsResult::isFinite() const {
  if (!std::isfinite(finalBalance) || !std::isfinite(totalInterest)) return false;
  for (const SavingsRow& row : rows) {
    if (!std::isfinite(row.deposit.value_or(0)) || !std::isfinite(row.interest) ||
        !std::isfinite(row.balance)) {
      return false;
    }
  }
  return true;
}

}  // namespace pv
