// A mortgage with property tax, insurance and mortgage insurance: the
// monthly payment and the dated schedule. Binary floating point. Pure.
#pragma once

#include <QDate>
#include <vector>

namespace pv {

struct MortgageRow {
  QDate date;
  double principal = 0;
  double interest = 0;
  double tax = 0;        // monthly property tax
  double insurance = 0;  // monthly insurance
  double pmi = 0;        // monthly mortgage insurance
  double outlay = 0;     // the month's whole outlay
  double balance = 0;    // after this payment
};

struct MortgageResult {
  // Principal and interest plus monthly tax and insurance, without
  // mortgage insurance.
  double monthlyPayment = 0;
  double totalInterest = 0;
  double totalPmi = 0;
  int months = 0;
  std::vector<MortgageRow> rows;

  [[nodiscard]] bool isFinite() const;
};

// Rows start one month after closing. Mortgage insurance is half a percent
// a year of the loan while the balance after a payment is above 80 % of a
// positive property value.
[[nodiscard]] MortgageResult calculateMortgage(const QDate& closingDate, int years,
                                               double annualRatePercent, double propertyValue,
                                               double loanAmount, double annualInsurance,
                                               double annualPropertyTax);

}  // namespace pv
