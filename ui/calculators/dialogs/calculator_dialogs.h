// The loan, mortgage and savings calculator dialogs. Each starts with the
// inputs it is given (its stored entry) and recomputes its figures and
// schedule on every accepted edit. Object names: the dialogs "loan-calculator",
// "mortgage-calculator" and "savings-calculator"; their inputs, dates and
// figures are named "<calculator>-<what>" ("loan-amount", "savings-start",
// "mortgage-required-payment", ...). UI thread only.
#pragma once

#include <QDate>

#include <nlohmann/json.hpp>

#include "ui/calculators/dialogs/calc_dialog_base.h"

namespace pv {

class StateContainer;

class LoanCalculatorDialog final : public CalcDialogBase {
 public:
  LoanCalculatorDialog(StateContainer& container, nlohmann::ordered_json stored, QWidget* parent);

 protected:
  void recompute() override;

 private:
  CalcResult* payment_;
  CalcResult* totalInterest_;
};

class MortgageCalculatorDialog final : public CalcDialogBase {
 public:
  MortgageCalculatorDialog(StateContainer& container, nlohmann::ordered_json stored, QWidget* parent);
  [[nodiscard]] QDate closing() const noexcept { return closing_; }

 protected:
  void recompute() override;

 private:
  void pickClosing();

  QDate closing_;
  CalcDateField* closingField_;
  CalcResult* required_;
  CalcResult* totalInterest_;
  CalcResult* totalPmi_;
  CalcResult* totalMonths_;
};

class SavingsCalculatorDialog final : public CalcDialogBase {
 public:
  SavingsCalculatorDialog(StateContainer& container, nlohmann::ordered_json stored, QWidget* parent);
  ~SavingsCalculatorDialog() override;
  [[nodiscard]] QDate start() const noexcept { return start_; }

 protected:
  void recompute() override;

 private:
  void pickStart();

  QDate start_;
  CalcDateField* startField_;
  CalcResult* total_;
  CalcResult* totalInterest_;
};

}  // namespace pv
