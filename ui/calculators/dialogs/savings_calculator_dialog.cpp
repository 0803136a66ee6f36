#include <memory>

#include "core/calculators/savings_calculator.h"
#include "ui/calculators/dialogs/calculator_dialogs.h"
#include "ui/calculators/form/calc_form.h"
#include "ui/calculators/frame/calc_grid.h"

namespace pv {
namespace {

// The stored start when it is an ISO date text, else none.
std::optional<QDate> storedStart(const nlohmann::ordered_json& stored) {
  if (!stored.is_object()) return std::nullopt;
  const auto found = stored.find("start");
  if (found == stored.end() || !found->is_string()) return std::nullopt;
  return LoftdeskDateFormat(DateOrder::yearFirst).tryParse(QString::fromStdString(found->get<std::string>()));
}

}  // namespace

SavingsCalculatorDialog::SavingsCalculatorDialog(StateContainer& container, nlohmann::ordered_json stored,
                                                 QWidget* parent)
    : CalcDialogBase(container, QStringLiteral("Savings calculator"), QStringLiteral("savings"), stored, parent),
      start_(storedStart(stored).value_or(today())) {
  setObjectName(QStringLiteral("savings-calculator"));
  form().integer(QStringLiteral("months"), 12, 1200);
  form().number(QStringLiteral("opening"), 0);
  form().number(QStringLiteral("monthly"), 100);
  form().number(QStringLiteral("rate"), 5, 3);
  form().setExtraValues([this] {
    return nlohmann::ordered_json{{"start", LoftdeskDateFormat::iso(start_).toStdString()}};
  });
  startField_ = addDate(QStringLiteral("savings-start"), QStringLiteral("Start date"), start_,
                        [this] { pickStart(); });
  (void)addInput(QStringLiteral("savings-months"), QStringLiteral("Period, months"), QStringLiteral("months"));
  (void)addInput(QStringLiteral("savings-opening"), QStringLiteral("Opening balance"), QStringLiteral("opening"));
  (void)addInput(QStringLiteral("savings-monthly"), QStringLiteral("Monthly savings"), QStringLiteral("monthly"));
  (void)addInput(QStringLiteral("savings-rate"), QStringLiteral("Annual interest rate, %"), QStringLiteral("rate"));
  total_ = addResult(QStringLiteral("savings-total"), QStringLiteral("Total"));
  totalInterest_ = addResult(QStringLiteral("savings-total-interest"), QStringLiteral("Total interest"));
  finishBuilding();
}

// The extra values read start_: store what is pending while it lives.
SavingsCalculatorDialog::~SavingsCalculatorDialog() { form().dispose(); }

void SavingsCalculatorDialog::pickStart() {
  const std::optional<QDate> picked = pickDay(start_);
  if (!picked || !isVisible()) return;
  start_ = *picked;
  startField_->setDateText(dates().shortDate(start_));
  recompute();
  form().scheduleSave();
}

void SavingsCalculatorDialog::recompute() {
  auto result = std::make_shared<const SavingsResult>(
      calculateSavings(calcCount(form().i(QStringLiteral("months"))), start_, form().n(QStringLiteral("rate")),
                       form().n(QStringLiteral("monthly")), form().n(QStringLiteral("opening"))));
  setFinite(result->isFinite());
  total_->setValue(money(result->finalBalance));
  totalInterest_->setValue(money(result->totalInterest));
  if (!figuresFinite()) {
    showTable({}, 0);
    return;
  }
  const auto row = [result](int r) -> const SavingsRow& { return result->rows[static_cast<std::size_t>(r)]; };
  const auto cash = [style = style()](double v) { return calcMoneyText(v, style); };
  const LoftdeskDateFormat format = dates();
  showTable({{QStringLiteral("#"),
              [row](int r) { return row(r).number ? QString::number(*row(r).number) : QString(); }},
             {QStringLiteral("Date"), [row, format](int r) { return format.shortDate(row(r).date); }},
             {QStringLiteral("Payment"),
              [row, cash](int r) {
                const std::optional<double>& deposit = row(r).deposit;
                return deposit && *deposit != 0 ? cash(*deposit) : QString();
              }},
             {QStringLiteral("Interest"),
              [row, cash](int r) { return row(r).interest != 0 ? cash(row(r).interest) : QString(); }},
             {QStringLiteral("Total"), [row, cash](int r) { return cash(row(r).balance); }}},
            static_cast<int>(result->rows.size()));
}

}  // namespace pv
