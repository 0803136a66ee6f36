// A savings plan with monthly deposits at the start of each month and
// interest credited on the balance a month later. Binary floating point. Pure.
#pragma once

#include <QDate>
#include <optional>
#include <vector>

namespace pv {

struct SavingsRow {
  std::optional<int> number;  // month, from 1; absent on the closing row
  QDate date;
  std::optional<double> deposit;  // absent on the closing row
  double interest = 0;
  double balance = 0;
};

struct SavingsResult {
  double finalBalance = 0;
  double totalInterest = 0;
  std::vector<SavingsRow> rows;

  // An absent deposit counts as 0.
  [[nodiscard]] bool isFinite() const;
};

// Months 1 to n, then one closing row a month after the last (on the start
// date when n is 0). A negative n gives no rows and the opening balance.
[[nodiscard]] SavingsResult calculateSavings(int months, const QDate& startDate,
                                             double annualRatePercent, double monthlyDeposit,
                                             double openingBalance);

}  // namespace pv
