#include "core/calculators/mortgage_calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/calculators/calc_dates.h"
#include "core/calculators/loan_calculator.h"

namespace pv {

MortgageResult calculateMortgage(const QDate& closingDate, int years, double annualRatePercent,
                                 double propertyValue, double loanAmount, double annualInsurance,
                                 double annualPropertyTax) {
  MortgageResult result;
  // Terms beyond what a month count can hold are cut rather than overflow.
  const long long months = static_cast<long long>(years) * 12;
  result.months = static_cast<int>(std::clamp<long long>(months, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
  const double payment = monthlyPayment(result.months, loanAmount, annualRatePercent);
  const double r = annualRatePercent / 1200;
  const double tax = annualPropertyTax / 12;
  const double insurance = annualInsurance / 12;
  result.monthlyPayment = payment + tax + insurance;

  QDate date = closingDate;
  double balance = loanAmount;
  if (result.months > 0) result.rows.reserve(static_cast<std::size_t>(result.months));
  for (int i = 0; i < result.months; ++i) {
    date = calcNextMonth(date);
    const double interest = balance * r;
    const double principal = payment - interest;
    balance -= principal;
    const double pmi =
        propertyValue > 0 && balance / propertyValue > 0.8 ? 0.005 * loanAmount / 12 : 0.0;
    result.rows.push_back(
        {date, principal, interest, tax, insurance, pmi, result.monthlyPayment + pmi, balance});
    result.totalInterest += interest;
    result.totalPmi += pmi;
  }
  return result;
}

bool MortgageResult::isFinite() const {
  if (!std::isfinite(monthlyPayment) || !std::isfinite(totalInterest) || !std::isfinite(totalPmi)) {
    return false;
  }
  for (const MortgageRow& row : rows) {
    for (const double v :
         {row.principal, row.interest, row.tax, row.insurance, row.pmi, row.outlay, row.balance}) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

}  // namespace pv
