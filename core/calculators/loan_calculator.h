// A loan with equal monthly payments: the payment and the month-by-month
// schedule. Binary floating point, as the what-if dialogs show it. Pure.
#pragma once

#include <vector>

namespace pv {

struct LoanRow {
  int number = 0;  // month, from 1
  double payment = 0;
  double principal = 0;  // the part that repays the loan
  double interest = 0;
  double balance = 0;  // after this payment
};

struct LoanResult {
  double payment = 0;  // monthly
  double totalInterest = 0;
  std::vector<LoanRow> rows;

  // No infinity or NaN anywhere in the result or its rows.
  [[nodiscard]] bool isFinite() const;
};

// The equal monthly payment of `amount` over `months` at `annualRatePercent`:
// 0 for months <= 0; amount ÷ months at a zero rate.
[[nodiscard]] double monthlyPayment(int months, double amount, double annualRatePercent);

// The final balance is left as computed: it may miss 0 by rounding error.
[[nodiscard]] LoanResult calculateLoan(int months, double amount, double annualRatePercent);

}  // namespace pv
