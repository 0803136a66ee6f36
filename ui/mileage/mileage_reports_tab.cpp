#include "ui/mileage/mileage_reports_tab.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/preferences/document_preferences.h"
#include "app/state/ledger_values.h"
#include "app/state/state_container.h"
#include "core/resilience.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/state/money_styles_state.h"
#include "mileage/model/mileage_format.h"
#include "mileage/model/mileage_report.h"
#include "mileage/state/mileage_providers.h"
#include "reports/grid/report_grid.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/mileage/mileage_empty_state.h"
#include "ui/mileage/mileage_glyphs.h"
#include "ui/mileage/mileage_tax_pack.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr TripClassification kCardOrder[] = {TripClassification::unclassified, TripClassification::business,
                                             TripClassification::personal};
const char* const kCardNames[] = {"unclassified", "business", "personal"};
const char* const kCardLabels[] = {"Unclassified", "Business", "Personal"};

QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

QLabel* muted(const QString& name, QWidget* parent) {
  QLabel* label = plainLabel(parent);
  label->setObjectName(name);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

MileageReportsTab::MileageReportsTab(StateContainer& state, QWidget* parent)
    : QWidget(parent), state_(state), panel_(platformSavePanel(this)) {
  setObjectName(u"mileage-reports-tab"_s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  auto* progress = new QProgressBar(this);
  progress->setObjectName(u"reports-loading"_s);
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  stack_->addWidget(centred(progress, stack_));

  error_ = plainLabel(stack_);
  error_->setObjectName(u"reports-error"_s);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(centred(error_, stack_));

  auto* empty = new MileageEmptyState(MileageGlyph::route, u"Nothing to summarize yet"_s,
                                      u"Log a trip to see period totals here."_s, stack_);
  empty->setObjectName(u"reports-empty"_s);
  stack_->addWidget(empty);

  auto* scroll = new QScrollArea(stack_);
  scroll->setObjectName(u"reports-scroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(16, 12, 16, 16);
  rows->setSpacing(12);

  rows->addWidget(plainLabel(u"Period"_s, content));
  periodChoice_ = new QComboBox(content);
  periodChoice_->setObjectName(u"reports-period"_s);
  periodChoice_->setAccessibleName(u"Period"_s);
  for (const CodedValue<PeriodType>& coded : codedValues<PeriodType>()) {
    if (coded.value == PeriodType::customDates) continue;
    periodChoice_->addItem(periodLabel(coded.value), static_cast<int>(coded.value));
    if (coded.value == period_) periodChoice_->setCurrentIndex(periodChoice_->count() - 1);
  }
  connect(periodChoice_, &QComboBox::activated, this, [this](int index) {
    period_ = static_cast<PeriodType>(periodChoice_->itemData(index).toInt());
    scheduleRefresh();
  });
  rows->addWidget(periodChoice_);

  rateRow_ = new QWidget(content);
  auto* rateColumn = new QVBoxLayout(rateRow_);
  rateColumn->setContentsMargins(0, 0, 0, 0);
  rateColumn->addWidget(plainLabel(u"Rate for"_s, rateRow_));
  auto* rateLine = new QHBoxLayout;
  rateFor_ = new QComboBox(rateRow_);
  rateFor_->setObjectName(u"reports-rate-for"_s);
  rateFor_->setAccessibleName(u"Rate for"_s);
  connect(rateFor_, &QComboBox::activated, this, [this](int index) {
    jurisdiction_ = rateFor_->itemData(index).toString();
    scheduleRefresh();
  });
  rateLine->addWidget(rateFor_, 1);
  taxPack_ = new QPushButton(literalText(u"Tax pack (CSV)"_s), rateRow_);
  taxPack_->setObjectName(u"reports-tax-pack"_s);
  taxPack_->setIcon(mileageIcon(MileageGlyph::note, palette().color(QPalette::ButtonText), 18));
  connect(taxPack_, &QPushButton::clicked, this, &MileageReportsTab::exportTaxPack);
  rateLine->addWidget(taxPack_);
  rateColumn->addLayout(rateLine);
  rows->addWidget(rateRow_);
  noRates_ = muted(u"reports-no-rates"_s, content);
  noRates_->setText(u"Add a rate in the Rates tab to see a deduction total."_s);
  rows->addWidget(noRates_);

  for (int i = 0; i < 3; ++i) {
    auto* frame = new QFrame(content);
    frame->setObjectName(u"reports-card-"_s + QString::fromLatin1(kCardNames[i]));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    QLabel* title = plainLabel(QString::fromLatin1(kCardLabels[i]), frame);
    title->setObjectName(u"reports-card-title"_s);
    QFont heading = title->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.15);
    title->setFont(heading);
    column->addWidget(title);
    QLabel* count = plainLabel(frame);
    count->setObjectName(u"reports-card-count"_s);
    column->addWidget(count);
    QLabel* deduction = plainLabel(frame);
    deduction->setObjectName(u"reports-card-deduction"_s);
    QFont bold = deduction->font();
    bold.setBold(true);
    deduction->setFont(bold);
    column->addWidget(deduction);
    QLabel* unmatched = muted(u"reports-card-unmatched"_s, frame);
    column->addWidget(unmatched);
    rows->addWidget(frame);
    cards_[i] = Card{frame, count, deduction, unmatched};
  }
  rows->addStretch(1);
  scroll->setWidget(content);
  stack_->addWidget(scroll);

  const auto changed = [this](const auto&) { scheduleRefresh(); };
  state_.observe(this, reportableTripsProvider, changed);
  state_.observe(this, mileageRatesStreamProvider, changed);
  state_.observe(this, allVehiclesIncludingDeletedStreamProvider, changed);
  state_.observe(this, fiscalYearStartProvider, changed);
  state_.observe(this, baseMoneyStyleProvider, changed);
  refresh();
}

void MileageReportsTab::scheduleRefresh() {
  // Once the graph has settled, for every change told meanwhile.
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void MileageReportsTab::refresh() {
  const AsyncValue<std::vector<Trip>> trips = state_.read(reportableTripsProvider);
  const AsyncValue<std::vector<MileageRate>> rates = state_.read(mileageRatesStreamProvider);
  if (const AsyncError* failure = trips.errorOrNull()) {
    error_->setText(u"Could not load trips:\n"_s + errorText(failure->error));
    stack_->setCurrentIndex(1);
    return;
  }
  if (trips.isLoading() || rates.isLoading()) {
    stack_->setCurrentIndex(0);
    return;
  }
  rates_ = rates.hasData() ? rates.value() : std::vector<MileageRate>{};
  vehicleNames_.clear();
  const AsyncValue<std::vector<Vehicle>> vehicles = state_.read(allVehiclesIncludingDeletedStreamProvider);
  if (vehicles.hasData()) {
    for (const Vehicle& vehicle : vehicles.value()) {
      vehicleNames_.insert(vehicle.uid, vehicle.deletedAt ? vehicle.name + u" (deleted)"_s : vehicle.name);
    }
  }
  if (trips.value().empty()) {
    inPeriod_.clear();
    stack_->setCurrentIndex(2);
    return;
  }

  const std::vector<QString> jurisdictions = rateJurisdictions(rates_);
  if (!jurisdiction_ && !jurisdictions.empty()) jurisdiction_ = jurisdictions.front();
  rateFor_->clear();
  for (const QString& name : jurisdictions) {
    rateFor_->addItem(name, name);
    if (jurisdiction_ && name == *jurisdiction_) rateFor_->setCurrentIndex(rateFor_->count() - 1);
  }
  rateRow_->setVisible(!jurisdictions.empty());
  noRates_->setVisible(jurisdictions.empty());

  const AsyncValue<FiscalYearStart> fiscal = state_.read(fiscalYearStartProvider);
  const FiscalYearStart start = fiscal.hasData() ? fiscal.value() : FiscalYearStart();
  inPeriod_ = tripsInRange(
      trips.value(), tripPeriodRange(period_, QDate::currentDate(), trips.value(), start.month(), start.day()));

  // The business card values its trips; the others have no rate to use.
  const MoneyStyle style = state_.read(baseMoneyStyleProvider);
  const std::optional<JurisdictionRates> business =
      jurisdiction_ ? std::optional<JurisdictionRates>(JurisdictionRates(rates_, *jurisdiction_)) : std::nullopt;
  const JurisdictionRates none;
  for (int i = 0; i < 3; ++i) {
    const TripClassification classification = kCardOrder[i];
    const JurisdictionRates* usable =
        !jurisdiction_ ? nullptr : classification == TripClassification::business ? &*business : &none;
    const ClassificationTotals totals = classificationTotals(inPeriod_, classification, usable);
    const Card& card = cards_[i];
    card.count->setText(QString::number(totals.trips) + (totals.trips == 1 ? u" trip"_s : u" trips"_s) + u" — "_s +
                        formatMiles(totals.meters, style.marks));
    card.deduction->setText(totals.deduction ? u"Deduction: "_s + style.format(*totals.deduction) : QString());
    card.deduction->setVisible(totals.deduction.has_value());
    card.unmatched->setText(totals.unmatched > 0 ? QString::number(totals.unmatched) +
                                                       (totals.unmatched == 1 ? u" trip has"_s : u" trips have"_s) +
                                                       u" no matching rate for "_s + jurisdiction_.value_or(QString()) +
                                                       u" and are excluded from the total."_s
                                                 : QString());
    card.unmatched->setVisible(totals.unmatched > 0);
  }
  stack_->setCurrentIndex(3);
}

void MileageReportsTab::exportTaxPack() {
  if (!jurisdiction_) return;
  SnackBarHost* host = nearestSnackBarHost(this);
  try {
    const ReportGrid grid =
        buildTaxPackGrid(*jurisdiction_, rates_, state_.read(baseMoneyStyleProvider), inPeriod_, vehicleNames_);
    const std::optional<QString> path =
        saveTextFile(gridToCsv(grid), u"csv"_s, taxPackFileName(*jurisdiction_), panel_);
    if (path && host != nullptr) host->show({.message = describeSaveResult(*path)});
  } catch (...) {
    if (host != nullptr) (void)showFailureSnackBarOnce(*host, u"Export failed: "_s + errorText(std::current_exception()));
  }
}

}  // namespace pv::mileage
