#include "ui/mileage/rates_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/resilience.h"
#include "core/uid.h"
#include "mileage/state/mileage_providers.h"
#include "mileage/storage/mileage_repository.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/mileage/mileage_list_frame.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

}  // namespace

RateFormDialog::RateFormDialog(StateContainer& state, std::optional<MileageRate> rate, QWidget* parent)
    : MileageFormDialog(state, u"rate"_s, u"rate"_s, rate.has_value(), parent), rate_(std::move(rate)) {
  const NumberMarks marks = state_.read(numberMarksProvider);
  RateFormInput shown = newRateInput(QDate::currentDate().year());
  if (rate_) {
    shown = RateFormInput{.jurisdiction = rate_->jurisdiction,
                          .year = QString::number(rate_->year),
                          .category = rate_->category,
                          .rate = amountEntryText(rate_->ratePerUnit, marks),
                          .unit = rate_->unit,
                          .effectiveFrom = rate_->effectiveFrom};
  }
  effectiveFrom_ = shown.effectiveFrom;

  jurisdiction_ = lineEdit(u"jurisdiction"_s, u"Jurisdiction (e.g. US, UK, CA)"_s, shown.jurisdiction);
  addField(u"jurisdiction"_s, u"Jurisdiction (e.g. US, UK, CA)"_s, jurisdiction_);

  auto* yearAndCategory = new QHBoxLayout;
  year_ = lineEdit(u"year"_s, u"Year"_s, shown.year);
  year_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), year_));
  addField(u"year"_s, u"Year"_s, year_, yearAndCategory);
  category_ = lineEdit(u"category"_s, u"Category"_s, shown.category);
  addField(u"category"_s, u"Category"_s, category_, yearAndCategory);
  fields().addLayout(yearAndCategory);

  auto* amountAndUnit = new QHBoxLayout;
  auto* amountColumn = new QVBoxLayout;
  amount_ = lineEdit(u"amount"_s, u"Rate per unit"_s, shown.rate);
  MoneyInputFormatter{}.attachTo(*amount_);
  addField(u"rate"_s, u"Rate per unit"_s, amount_, amountColumn);
  auto* understood = new UnderstoodAmountLine(*amount_, state_, {}, form());
  understood->setObjectName(u"rate-amount-understood"_s);
  amountColumn->addWidget(understood);
  amountAndUnit->addLayout(amountColumn, 1);
  unit_ = new QComboBox(form());
  unit_->setObjectName(u"rate-unit"_s);
  unit_->addItem(u"per mile"_s, static_cast<int>(DistanceUnit::miles));
  unit_->addItem(u"per km"_s, static_cast<int>(DistanceUnit::kilometers));
  unit_->setCurrentIndex(static_cast<int>(shown.unit));
  auto* unitColumn = new QVBoxLayout;
  addField(u"unit"_s, u"Unit"_s, unit_, unitColumn);
  unitColumn->addStretch(1);
  amountAndUnit->addLayout(unitColumn);
  fields().addLayout(amountAndUnit);

  effective_ = new QPushButton(form());
  effective_->setObjectName(u"rate-effective-from"_s);
  connect(effective_, &QPushButton::clicked, this, [this] { pickEffectiveFrom(); });
  fields().addWidget(effective_);
  showEffectiveFrom();
  finish(jurisdiction_);
}

void RateFormDialog::showEffectiveFrom() {
  const LoftdeskDateFormat format = state_.read(loftdeskDateFormatProvider);
  setLiteralText(*effective_, u"Effective from: "_s + format.shortDate(effectiveFrom_));
}

void RateFormDialog::pickEffectiveFrom() {
  const QPointer<RateFormDialog> self(this);
  const std::optional<QDate> day =
      showLoftdeskDatePicker(this, state_, {QDate(2000, 1, 1), effectiveFrom_, QDate(2100, 1, 1)});
  if (!day || self.isNull() || !isVisible()) return;
  // A rate's effective-from is a day: picking its own day again keeps it.
  effectiveFrom_ = *day;
  showEffectiveFrom();
}

RateFormInput RateFormDialog::input() const {
  return RateFormInput{.jurisdiction = jurisdiction_->text(),
                       .year = year_->text(),
                       .category = category_->text(),
                       .rate = amount_->text(),
                       .unit = static_cast<DistanceUnit>(unit_->currentData().toInt()),
                       .effectiveFrom = effectiveFrom_};
}

FormErrors RateFormDialog::check() { return rateFormErrors(input(), state_.read(numberMarksProvider), *l10nOf(this)); }

std::optional<QFuture<void>> RateFormDialog::write() {
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return std::nullopt;
  return upsertMileageRate(*db,
                           rateToSave(rate_, input(), state_.read(numberMarksProvider), rate_ ? QString() : newUid()));
}

RatesTab::RatesTab(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(u"rates-tab"_s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new MileageListFrame(
      {.name = u"rates"_s,
       .failurePrefix = u"Could not load rates:"_s,
       .emptyIcon = MileageGlyph::priceQuote,
       .emptyTitle = u"No rates yet"_s,
       .emptyMessage = u"Add a standard mileage rate (e.g. the IRS business rate) so Reports can show a deduction total."_s},
      this);
  layout->addWidget(frame_);
  frame_->setRefresh([this] { refresh(); });
  const auto changed = [this](const auto&) { frame_->refreshSoon(); };
  state_.observe(this, mileageRatesStreamProvider, changed);
  state_.observe(this, numberMarksProvider, changed);
  state_.observe(this, loftdeskDateFormatProvider, changed);
}

void RatesTab::refresh() {
  const AsyncValue<std::vector<MileageRate>> rates = state_.read(mileageRatesStreamProvider);
  if (rates.isLoading()) return frame_->showLoading();
  if (const AsyncError* error = rates.errorOrNull()) return frame_->showFailure(errorText(error->error));
  const NumberMarks marks = state_.read(numberMarksProvider);
  const LoftdeskDateFormat format = state_.read(loftdeskDateFormatProvider);
  const QColor text = palette().color(QPalette::ButtonText);
  std::vector<QWidget*> rows;
  for (const MileageRate& rate : ratesToList(rates.value())) {
    rows.push_back(new MileageListRow(u"rate"_s, rate.uid, mileageIcon(MileageGlyph::priceQuote, text, 22),
                                      rateTitle(rate), rateSubtitle(rate, marks, format),
                                      [this, rate] { openForm(rate); }));
  }
  frame_->showRows(rows);
}

void RatesTab::openForm(const std::optional<MileageRate>& rate) {
  if (form_ != nullptr) return;
  auto* dialog = new RateFormDialog(state_, rate, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  form_ = dialog;
  dialog->open();
}

}  // namespace pv::mileage
