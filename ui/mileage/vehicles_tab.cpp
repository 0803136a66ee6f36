#include "ui/mileage/vehicles_tab.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/resilience.h"
#include "core/uid.h"
#include "mileage/state/mileage_providers.h"
#include "mileage/storage/mileage_repository.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/mileage/mileage_list_frame.h"
#include "ui/mileage/trip_form_values.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

}  // namespace

VehicleFormDialog::VehicleFormDialog(StateContainer& state, std::optional<Vehicle> vehicle, QWidget* parent)
    : MileageFormDialog(state, u"vehicle"_s, u"vehicle"_s, vehicle.has_value(), parent), vehicle_(std::move(vehicle)) {
  const NumberMarks marks = state_.read(numberMarksProvider);
  name_ = lineEdit(u"name"_s, u"Vehicle name"_s, vehicle_ ? vehicle_->name : QString());
  addField(u"name"_s, u"Vehicle name"_s, name_);
  plate_ = lineEdit(u"plate"_s, u"License plate (optional)"_s, vehicle_ ? vehicle_->plate : QString());
  addField(u"plate"_s, u"License plate (optional)"_s, plate_);
  const QString odometer =
      vehicle_ && vehicle_->odometerStart ? amountEntryText(*vehicle_->odometerStart, marks) : QString();
  odometer_ = lineEdit(u"odometer"_s, u"Starting odometer (optional)"_s, odometer);
  MoneyInputFormatter{}.attachTo(*odometer_);
  addField(u"odometer"_s, u"Starting odometer (optional)"_s, odometer_);
  auto* understood = new UnderstoodAmountLine(*odometer_, state_, {}, form());
  understood->setObjectName(u"vehicle-odometer-understood"_s);
  fields().addWidget(understood);
  finish(name_);
}

VehicleFormInput VehicleFormDialog::input() const {
  return VehicleFormInput{.name = name_->text(), .plate = plate_->text(), .odometer = odometer_->text()};
}

FormErrors VehicleFormDialog::check() {
  return vehicleFormErrors(input(), state_.read(numberMarksProvider), *l10nOf(this));
}

std::optional<QFuture<void>> VehicleFormDialog::write() {
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return std::nullopt;
  return upsertVehicle(*db, vehicleToSave(vehicle_, input(), state_.read(numberMarksProvider),
                                          vehicle_ ? QString() : newUid()));
}

VehiclesTab::VehiclesTab(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(u"vehicles-tab"_s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new MileageListFrame({.name = u"vehicles"_s,
                                 .failurePrefix = u"Could not load vehicles:"_s,
                                 .emptyIcon = MileageGlyph::car,
                                 .emptyTitle = u"No vehicles yet"_s,
                                 .emptyMessage = u"Add a vehicle to attribute trips to it."_s},
                                this);
  layout->addWidget(frame_);
  frame_->setRefresh([this] { refresh(); });
  state_.observe(this, vehiclesStreamProvider, [this](const auto&) { frame_->refreshSoon(); });
}

void VehiclesTab::refresh() {
  const AsyncValue<std::vector<Vehicle>> vehicles = state_.read(vehiclesStreamProvider);
  if (vehicles.isLoading()) return frame_->showLoading();
  if (const AsyncError* error = vehicles.errorOrNull()) return frame_->showFailure(errorText(error->error));
  // The trip form's rule, so both agree on the default.
  const std::optional<QString> defaultUid = resolveDefaultVehicleUid(vehicles.value());
  const QColor text = palette().color(QPalette::ButtonText);
  const QColor primary = palette().color(QPalette::Highlight);
  std::vector<QWidget*> rows;
  for (const Vehicle& vehicle : vehicles.value()) {
    auto* row = new MileageListRow(u"vehicle"_s, vehicle.uid, mileageIcon(MileageGlyph::car, text, 22), vehicle.name,
                                   vehicle.plate.isEmpty() ? std::nullopt : std::optional<QString>(vehicle.plate),
                                   [this, vehicle] { openForm(vehicle); });
    const bool isDefault = defaultUid == vehicle.uid;
    auto* star = new QToolButton(row);
    star->setObjectName(u"vehicle-default"_s);
    star->setAutoRaise(true);
    star->setIcon(isDefault ? mileageIcon(MileageGlyph::star, primary, 20)
                            : mileageIcon(MileageGlyph::starOutline, text, 20));
    const QString words = isDefault ? u"Default vehicle"_s : u"Set as default vehicle"_s;
    star->setToolTip(words);
    star->setAccessibleName(words);
    star->setEnabled(!isDefault);
    connect(star, &QToolButton::clicked, this, [this, vehicle] { makeDefault(vehicle); });
    row->addTrailing(star);
    auto* remove = new QToolButton(row);
    remove->setObjectName(u"vehicle-delete"_s);
    remove->setAutoRaise(true);
    remove->setIcon(mileageIcon(MileageGlyph::bin, text, 20));
    remove->setToolTip(u"Delete vehicle"_s);
    remove->setAccessibleName(u"Delete vehicle"_s);
    connect(remove, &QToolButton::clicked, this, [this, vehicle] {
      // Out of the button's own click.
      QMetaObject::invokeMethod(this, [this, vehicle] { confirmDelete(vehicle); }, Qt::QueuedConnection);
    });
    row->addTrailing(remove);
    rows.push_back(row);
  }
  frame_->showRows(rows);
}

void VehiclesTab::openForm(const std::optional<Vehicle>& vehicle) {
  if (form_ != nullptr) return;
  auto* dialog = new VehicleFormDialog(state_, vehicle, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  form_ = dialog;
  dialog->open();
}

void VehiclesTab::makeDefault(const Vehicle& vehicle) {
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return;
  // Not waited for: the list follows the stream.
  frame_->reportFailure(setDefaultVehicle(*db, vehicle.uid), u"Could not change the default vehicle:"_s);
}

void VehiclesTab::confirmDelete(const Vehicle& vehicle) {
  const QString text = u'"' + vehicle.name +
                       u"\" will no longer be assignable to new trips. Existing trips keep their record."_s;
  if (!askToDelete(this, u"vehicle"_s, u"Delete vehicle?"_s, text)) return;
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return;
  frame_->reportFailure(deleteVehicle(*db, vehicle.uid), u"Could not delete this vehicle:"_s);
}

}  // namespace pv::mileage
