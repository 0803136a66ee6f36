#include "core/calculators/loan_calculator.h"

#include <cmath>

namespace pv {

double monthlyPayment(int months, double amount, double annualRatePercent) {
  if (months <= 0) return 0;
  const double r = annualRatePercent / 1200;
  if (r != 0) return amount * r / (1 - std::pow(1 + r, -static_cast<double>(months)));
  return amount / months;
}

LoanResult calculateLoan(int months, double amount, double annualRatePercent) {
  LoanResult result;
  result.payment = monthlyPayment(months, amount, annualRatePercent);
  const double r = annualRatePercent / 1200;
  double balance = amount;
  if (months > 0) result.rows.reserve(static_cast<std::size_t>(months));
  for (int i = 1; i <= months; ++i) {
    const double interest = balance * r;
    const double principal = result.payment - interest;
    balance -= principal;
    result.rows.push_back({i, result.payment, principal, interest, balance});
    result.totalInterest += interest;
  }
  return result;
}

bool LoanResult::isFinite() const {
  if (!std::isfinite(payment) || !std::isfinite(totalInterest)) return false;
  for (const LoanRow& row : rows) {
    if (!std::isfinite(row.payment) || !std::isfinite(row.principal) || !std::isfinite(row.interest) ||
        !std::isfinite(row.balance)) {
      return false;
    }
  }
  return true;
}

}  // namespace pv
