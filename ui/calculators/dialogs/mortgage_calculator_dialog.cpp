#include <memory>

#include "core/calculators/mortgage_calculator.h"
#include "ui/calculators/dialogs/calculator_dialogs.h"
#include "ui/calculators/form/calc_form.h"
#include "ui/calculators/frame/calc_grid.h"

namespace pv {

MortgageCalculatorDialog::MortgageCalculatorDialog(StateContainer& container, nlohmann::ordered_json stored,
                                                   QWidget* parent)
    : CalcDialogBase(container, QStringLiteral("Mortgage calculator"), QStringLiteral("mortgage"),
                     std::move(stored), parent),
      closing_(today()) {
  setObjectName(QStringLiteral("mortgage-calculator"));
  form().number(QStringLiteral("value"), 100000);
  form().number(QStringLiteral("loan"), 80000);
  form().integer(QStringLiteral("term"), 30, 100);
  form().number(QStringLiteral("rate"), 10, 3);
  form().number(QStringLiteral("tax"), 2000);
  form().number(QStringLiteral("insurance"), 500);
  (void)addInput(QStringLiteral("mortgage-value"), QStringLiteral("Appraised value"), QStringLiteral("value"));
  (void)addInput(QStringLiteral("mortgage-loan"), QStringLiteral("Loan amount"), QStringLiteral("loan"));
  (void)addInput(QStringLiteral("mortgage-term"), QStringLiteral("Term, years"), QStringLiteral("term"));
  closingField_ = addDate(QStringLiteral("mortgage-closing"), QStringLiteral("Closing date"), closing_,
                          [this] { pickClosing(); });
  (void)addInput(QStringLiteral("mortgage-rate"), QStringLiteral("Interest rate, %"), QStringLiteral("rate"));
  (void)addInput(QStringLiteral("mortgage-tax"), QStringLiteral("Yearly property tax"), QStringLiteral("tax"));
  (void)addInput(QStringLiteral("mortgage-insurance"), QStringLiteral("Yearly property insurance"),
                 QStringLiteral("insurance"));
  required_ = addResult(QStringLiteral("mortgage-required-payment"), QStringLiteral("Required payment"));
  totalInterest_ = addResult(QStringLiteral("mortgage-total-interest"), QStringLiteral("Total interest"));
  totalPmi_ = addResult(QStringLiteral("mortgage-total-pmi"), QStringLiteral("Total PMI"));
  totalMonths_ = addResult(QStringLiteral("mortgage-total-months"), QStringLiteral("Total months to pay off"));
  finishBuilding();
}

void MortgageCalculatorDialog::pickClosing() {
  // The closing date is not stored: a pick only redraws.
  const std::optional<QDate> picked = pickDay(closing_);
  if (!picked || !isVisible()) return;
  closing_ = *picked;
  closingField_->setDateText(dates().shortDate(closing_));
  recompute();
}

void MortgageCalculatorDialog::recompute() {
  auto result = std::make_shared<const MortgageResult>(calculateMortgage(
      closing_, calcCount(form().i(QStringLiteral("term"))), form().n(QStringLiteral("rate")),
      form().n(QStringLiteral("value")), form().n(QStringLiteral("loan")), form().n(QStringLiteral("insurance")),
      form().n(QStringLiteral("tax"))));
  setFinite(result->isFinite());
  required_->setValue(money(result->monthlyPayment));
  totalInterest_->setValue(money(result->totalInterest));
  totalPmi_->setValue(money(result->totalPmi));
  totalMonths_->setValue(figuresFinite() ? QString::number(result->months) : QString());
  if (!figuresFinite()) {
    showTable({}, 0);
    return;
  }
  const auto row = [result](int r) -> const MortgageRow& { return result->rows[static_cast<std::size_t>(r)]; };
  const auto cash = [style = style()](double v) { return calcMoneyText(v, style); };
  const LoftdeskDateFormat format = dates();
  showTable({{QStringLiteral("Date"), [row, format](int r) { return format.shortDate(row(r).date); }},
             {QStringLiteral("Principal"), [row, cash](int r) { return cash(row(r).principal); }},
             {QStringLiteral("Interest"), [row, cash](int r) { return cash(row(r).interest); }},
             {QStringLiteral("Tax"), [row, cash](int r) { return cash(row(r).tax); }},
             {QStringLiteral("Insurance"), [row, cash](int r) { return cash(row(r).insurance); }},
             {QStringLiteral("PMI"), [row, cash](int r) { return cash(row(r).pmi); }},
             {QStringLiteral("Payment"), [row, cash](int r) { return cash(row(r).outlay); }},
             {QStringLiteral("Loan"), [row, cash](int r) { return cash(row(r).balance); }}},
            static_cast<int>(result->rows.size()));
}

}  // namespace pv
