#include <memory>

#include "core/calculators/loan_calculator.h"
#include "ui/calculators/dialogs/calculator_dialogs.h"
#include "ui/calculators/form/calc_form.h"
#include "ui/calculators/frame/calc_grid.h"

namespace pv {

LoanCalculatorDialog::LoanCalculatorDialog(StateContainer& container, nlohmann::ordered_json stored,
                                           QWidget* parent)
    : CalcDialogBase(container, QStringLiteral("Loan calculator"), QStringLiteral("loan"), std::move(stored),
                     parent) {
  setObjectName(QStringLiteral("loan-calculator"));
  form().number(QStringLiteral("amount"), 1000);
  form().integer(QStringLiteral("months"), 12, 1200);
  form().number(QStringLiteral("rate"), 10, 3);
  (void)addInput(QStringLiteral("loan-amount"), QStringLiteral("Amount"), QStringLiteral("amount"));
  (void)addInput(QStringLiteral("loan-months"), QStringLiteral("Period, months"), QStringLiteral("months"));
  (void)addInput(QStringLiteral("loan-rate"), QStringLiteral("Annual interest rate, %"), QStringLiteral("rate"));
  payment_ = addResult(QStringLiteral("loan-payment"), QStringLiteral("Payment"));
  totalInterest_ = addResult(QStringLiteral("loan-total-interest"), QStringLiteral("Total interest"));
  finishBuilding();
}

void LoanCalculatorDialog::recompute() {
  auto result = std::make_shared<const LoanResult>(calculateLoan(calcCount(form().i(QStringLiteral("months"))),
                                                                 form().n(QStringLiteral("amount")),
                                                                 form().n(QStringLiteral("rate"))));
  setFinite(result->isFinite());
  payment_->setValue(money(result->payment));
  totalInterest_->setValue(money(result->totalInterest));
  if (!figuresFinite()) {
    showTable({}, 0);
    return;
  }
  const auto row = [result](int r) -> const LoanRow& { return result->rows[static_cast<std::size_t>(r)]; };
  const auto cash = [style = style()](double v) { return calcMoneyText(v, style); };
  showTable({{QStringLiteral("#"), [row](int r) { return QString::number(row(r).number); }},
             {QStringLiteral("Payment"), [row, cash](int r) { return cash(row(r).payment); }},
             {QStringLiteral("Principal"), [row, cash](int r) { return cash(row(r).principal); }},
             {QStringLiteral("Interest"), [row, cash](int r) { return cash(row(r).interest); }},
             {QStringLiteral("Loan"), [row, cash](int r) { return cash(row(r).balance); }}},
            static_cast<int>(result->rows.size()));
}

}  // namespace pv
