#include "ui/calculators/dialogs/calc_dialog_base.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "core/calculators/calc_rounding.h"
#include "core/clock.h"
#include "investments/state/money_styles_state.h"
#include "ui/calculators/form/calc_form.h"
#include "ui/calculators/form/calculators_state.h"
#include "ui/calculators/frame/calc_grid.h"
#include "ui/foundation/inputs/date_picker.h"

namespace pv {

QString calcMoneyText(double value, const MoneyStyle& style) {
  if (!std::isfinite(value)) return {};
  const std::optional<Decimal> exact = Decimal::parse(QStringView(calcFixed2(value)));
  return exact ? style.format(*exact) : QString();
}

int calcCount(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

CalcDialogBase::CalcDialogBase(StateContainer& container, const QString& title, const QString& name,
                               nlohmann::ordered_json stored, QWidget* parent)
    : CalcDialogFrame(title, parent),
      container_(container),
      style_(container.read(baseMoneyStyleProvider)),
      dates_(container.read(loftdeskDateFormatProvider)),
      inputs_(new CalcGrid),
      results_(new CalcGrid),
      table_(nullptr) {
  form_ = std::make_unique<CalcForm>(container.read(numberMarksProvider), name, [this] { redraw(); },
                                     std::move(stored), container.read(calculatorsStoreProvider),
                                     container.read(calculatorsClockProvider));
  form_->setSaveCondition([this] { return finite_; });
  // A closed dialog stores what is pending at once.
  connect(this, &QDialog::finished, this, [this](int) { form_->dispose(); });
}

CalcDialogBase::~CalcDialogBase() { form_->dispose(); }

void CalcDialogBase::finishBuilding() {
  table_ = new CalcTable({}, 0, calcTableHeight(0, isFullScreenForm()));
  QVBoxLayout& column = content();
  column.addSpacing(8);
  column.addWidget(inputs_);
  column.addSpacing(16);
  column.addWidget(results_);
  column.addSpacing(16);
  column.addWidget(table_);
  column.addSpacing(8);
  column.addStretch(1);
  container_.observe(this, baseMoneyStyleProvider, [this](const MoneyStyle& style) {
    if (style == style_) return;
    style_ = style;
    redraw();
  });
  redraw();
}

CalcInputField* CalcDialogBase::addInput(const QString& objectName, const QString& label, const QString& key) {
  auto* field = new CalcInputField(label, form_->text(key), [this, key](const QString& text) { form_->edit(key, text); });
  field->setObjectName(objectName + QStringLiteral("-field"));
  field->edit().setObjectName(objectName);
  inputs_->add(field);
  return field;
}

CalcDateField* CalcDialogBase::addDate(const QString& objectName, const QString& label, const QDate& date,
                                       std::function<void()> onTap) {
  auto* field = new CalcDateField(label, dates_.shortDate(date), std::move(onTap));
  field->setObjectName(objectName + QStringLiteral("-field"));
  field->button().setObjectName(objectName);
  inputs_->add(field);
  return field;
}

CalcResult* CalcDialogBase::addResult(const QString& objectName, const QString& label) {
  auto* result = new CalcResult(label, QString());
  result->setObjectName(objectName);
  results_->add(result);
  return result;
}

std::optional<QDate> CalcDialogBase::pickDay(const QDate& initial) {
  return showLoftdeskDatePicker(this, container_, {QDate(1900, 1, 1), initial, QDate(2200, 1, 1)});
}

QDate CalcDialogBase::today() const { return container_.read(calculatorsClockProvider)->now().toLocalTime().date(); }

void CalcDialogBase::showTable(std::vector<CalcColumn> columns, int rowCount) {
  // Compact below 600 px, where the frame is the full-screen form.
  table_->setContent(std::move(columns), rowCount, calcTableHeight(rowCount, isFullScreenForm()));
}

void CalcDialogBase::redraw() {
  if (table_ == nullptr) return;
  recompute();
}

}  // namespace pv
