#include "ui/mileage/trip_form_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/uid.h"
#include "core/validation.h"
#include "mileage/state/mileage_providers.h"
#include "mileage/storage/mileage_repository.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/mileage/trip_form_values.h"
#include "ui/mileage/trip_route_map_card.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kDistanceField = u"distance"_s;

QLabel* errorLabel(const QString& name, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setObjectName(name);
  label->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  label->setWordWrap(true);
  label->hide();
  return label;
}

QLabel* mutedLine(const QString& text, const QString& name, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  label->setFont(small);
  return label;
}

QString entryText(const std::optional<Decimal>& value, const NumberMarks& marks) {
  return value ? amountEntryText(*value, marks) : QString();
}

}  // namespace

std::optional<QTime> showTripTimePicker(QWidget* context, const QTime& initial) {
  // On the heap, as the date picker: a context that goes takes it along.
  auto* picker = new QDialog(context);
  picker->setObjectName(u"trip-time-picker"_s);
  picker->setWindowTitle(u"Select time"_s);
  auto* column = new QVBoxLayout(picker);
  auto* time = new QTimeEdit(initial, picker);
  time->setObjectName(u"trip-time-picker-time"_s);
  time->setDisplayFormat(u"HH:mm"_s);
  column->addWidget(time);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, picker);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(u"trip-time-picker-ok"_s);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"trip-time-picker-cancel"_s);
  QObject::connect(buttons, &QDialogButtonBox::accepted, picker, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, picker, &QDialog::reject);
  column->addWidget(buttons);
  const QPointer<QDialog> alive(picker);
  const bool accepted = picker->exec() == QDialog::Accepted;
  if (alive.isNull()) return std::nullopt;
  const std::optional<QTime> picked = accepted ? std::optional<QTime>(time->time()) : std::nullopt;
  delete picker;
  return picked;
}

TripFormDialog::TripFormDialog(StateContainer& state, std::optional<Trip> trip, QWidget* parent)
    : QDialog(parent), state_(state), trip_(std::move(trip)), canEditDateTime_(!trip_ || !trip_->autoDetected) {
  setObjectName(u"trip-form-dialog"_s);
  setWindowTitle(trip_ ? u"Edit trip"_s : u"Add trip"_s);
  const NumberMarks marks = state_.read(numberMarksProvider);
  const QDateTime now = QDateTime::currentDateTime();
  start_ = trip_ ? trip_->startTime.toLocalTime() : now;
  end_ = trip_ ? trip_->endTime.toLocalTime() : now;
  vehicleUid_ = trip_ ? trip_->vehicleUid : std::nullopt;
  initialDistance_ = trip_ ? distanceEntryText(trip_->distanceMeters, marks) : QString();

  auto* layout = new QVBoxLayout(this);
  auto* reveal = new ScrollableReveal(this);
  auto* form = new QWidget(reveal);
  auto* fields = new QVBoxLayout(form);

  if (trip_) fields->addWidget(new TripRouteMapCard(*trip_, form));

  fields->addWidget(plainLabel(u"Vehicle (optional)"_s, form));
  vehicle_ = new QComboBox(form);
  vehicle_->setObjectName(u"trip-vehicle"_s);
  vehicle_->setAccessibleName(u"Vehicle (optional)"_s);
  fields->addWidget(vehicle_);
  connect(vehicle_, &QComboBox::activated, this, [this](int index) {
    const QVariant uid = vehicle_->itemData(index);
    vehicleUid_ = uid.isValid() ? std::optional<QString>(uid.toString()) : std::nullopt;
    vehicleTouched_ = true;
  });

  auto* times = new QHBoxLayout;
  startButton_ = new QPushButton(form);
  startButton_->setObjectName(u"trip-start"_s);
  endButton_ = new QPushButton(form);
  endButton_->setObjectName(u"trip-end"_s);
  startButton_->setEnabled(canEditDateTime_);
  endButton_->setEnabled(canEditDateTime_);
  connect(startButton_, &QPushButton::clicked, this, [this] { pickDateTime(true); });
  connect(endButton_, &QPushButton::clicked, this, [this] { pickDateTime(false); });
  times->addWidget(startButton_);
  times->addWidget(endButton_);
  fields->addLayout(times);
  dateError_ = errorLabel(u"trip-date-error"_s, form);
  fields->addWidget(dateError_);

  const auto amountField = [&](const QString& name, const QString& label, const QString& text) {
    auto* field = new QLineEdit(text, form);
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setPlaceholderText(label);
    MoneyInputFormatter{}.attachTo(*field);
    return field;
  };
  fields->addWidget(plainLabel(u"Distance (miles)"_s, form));
  distance_ = amountField(u"trip-distance"_s, u"Distance (miles)"_s, initialDistance_);
  distance_->setEnabled(canEditDateTime_);
  fields->addWidget(distance_);
  auto* distanceLine = new UnderstoodAmountLine(*distance_, state_, {}, form);
  distanceLine->setObjectName(u"trip-distance-understood"_s);
  fields->addWidget(distanceLine);
  distanceError_ = errorLabel(u"trip-distance-error"_s, form);
  fields->addWidget(distanceError_);
  if (trip_ && trip_->autoDetected) {
    fields->addWidget(mutedLine(
        u"Detected drive — date, time, and distance are recorded from GPS and can't be edited here."_s,
        u"trip-detected-note"_s, form));
  }

  fields->addWidget(plainLabel(u"Purpose (optional)"_s, form));
  purpose_ = new QLineEdit(trip_ ? trip_->purpose : QString(), form);
  purpose_->setObjectName(u"trip-purpose"_s);
  purpose_->setAccessibleName(u"Purpose (optional)"_s);
  fields->addWidget(purpose_);
  fields->addWidget(plainLabel(u"Note (optional)"_s, form));
  note_ = new QPlainTextEdit(trip_ ? trip_->note : QString(), form);
  note_->setObjectName(u"trip-note"_s);
  note_->setAccessibleName(u"Note (optional)"_s);
  note_->setTabChangesFocus(true);
  note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 +
                        static_cast<int>(note_->document()->documentMargin() * 2) + note_->frameWidth() * 2);
  fields->addWidget(note_);

  auto* odometers = new QHBoxLayout;
  const auto odometerColumn = [&](const QString& name, const QString& label, const std::optional<Decimal>& value) {
    auto* column = new QVBoxLayout;
    column->addWidget(plainLabel(label, form));
    QLineEdit* field = amountField(name, label, entryText(value, marks));
    column->addWidget(field);
    auto* line = new UnderstoodAmountLine(*field, state_, {}, form);
    line->setObjectName(name + u"-understood"_s);
    column->addWidget(line);
    odometers->addLayout(column);
    return field;
  };
  odoStart_ = odometerColumn(u"trip-odometer-start"_s, u"Odometer start"_s,
                             trip_ ? trip_->odometerStart : std::nullopt);
  odoEnd_ = odometerColumn(u"trip-odometer-end"_s, u"Odometer end"_s, trip_ ? trip_->odometerEnd : std::nullopt);
  fields->addLayout(odometers);
  // Only the user's own edits: filling in the other field is no edit of it.
  connect(odoStart_, &QLineEdit::textEdited, this, [this] {
    const NumberMarks current = state_.read(numberMarksProvider);
    if (const auto end = odometerEndFromStart(distance_->text(), odoStart_->text(), current)) odoEnd_->setText(*end);
  });
  connect(odoEnd_, &QLineEdit::textEdited, this, [this] {
    const NumberMarks current = state_.read(numberMarksProvider);
    if (const auto start = odometerStartFromEnd(distance_->text(), odoEnd_->text(), current)) odoStart_->setText(*start);
  });
  fields->addWidget(mutedLine(u"Optional — enter one and the other fills in from the distance."_s,
                              u"trip-odometer-hint"_s, form));

  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  classification_ = new QButtonGroup(this);
  classification_->setExclusive(true);
  const TripClassification shown = trip_ ? trip_->classification : TripClassification::unclassified;
  for (const TripClassification value :
       {TripClassification::unclassified, TripClassification::business, TripClassification::personal}) {
    auto* segment = new QPushButton(literalText(classificationLabel(value)), form);
    segment->setObjectName(u"trip-class-"_s + classificationLabel(value).toLower());
    segment->setCheckable(true);
    segment->setChecked(value == shown);
    classification_->addButton(segment, static_cast<int>(value));
    segments->addWidget(segment);
  }
  fields->addLayout(segments);
  fields->addStretch(1);

  reveal->setWidget(form);
  reveal->setWidgetResizable(true);
  reveal->setMinimumWidth(std::max(440, form->sizeHint().width() + 24));
  reveal->setMinimumHeight(std::min(640, form->sizeHint().height() + 8));
  layout->addWidget(reveal);

  saveError_ = new InlineFailure(this);
  saveError_->setObjectName(u"trip-save-error"_s);
  layout->addWidget(saveError_);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(literalText(u"Cancel"_s), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(u"trip-cancel"_s);
  confirm_ = buttons->addButton(literalText(trip_ ? u"Save"_s : u"Add"_s), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(u"trip-save"_s);
  confirm_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this] { save(); });
  layout->addWidget(buttons);

  showTimes();
  showVehicles({});
  state_.observe(this, vehiclesStreamProvider, [this](const AsyncValue<std::vector<Vehicle>>& vehicles) {
    showVehicles(vehicles.hasData() ? vehicles.value() : std::vector<Vehicle>{});
  });
}

void TripFormDialog::showVehicles(const std::vector<Vehicle>& vehicles) {
  // Until the user chooses, a new trip follows the default of the latest
  // list, so a default that went meanwhile is not kept.
  if (!trip_ && !vehicleTouched_) vehicleUid_ = resolveDefaultVehicleUid(vehicles);
  vehicle_->clear();
  vehicle_->addItem(u"No vehicle"_s);
  int current = 0;
  for (const Vehicle& vehicle : vehicles) {
    vehicle_->addItem(vehicle.name, vehicle.uid);
    if (vehicleUid_ == vehicle.uid) current = vehicle_->count() - 1;
  }
  if (vehicleUid_ && current == 0) {
    // A vehicle no longer listed (deleted): kept unless another is chosen.
    vehicle_->addItem(u"Vehicle no longer listed"_s, *vehicleUid_);
    current = vehicle_->count() - 1;
  }
  vehicle_->setCurrentIndex(current);
}

void TripFormDialog::showTimes() {
  const LoftdeskDateFormat format = state_.read(loftdeskDateFormatProvider);
  setLiteralText(*startButton_, u"Start: "_s + formatDateTime(format, start_));
  setLiteralText(*endButton_, u"End: "_s + formatDateTime(format, end_));
}

void TripFormDialog::pickDateTime(bool start) {
  const QPointer<TripFormDialog> self(this);
  const QDateTime current = start ? start_ : end_;
  const std::optional<QDate> day =
      showLoftdeskDatePicker(this, state_, {QDate(2000, 1, 1), current.date(), QDate(2100, 1, 1)});
  if (!day || self.isNull() || !isVisible()) return;
  const std::optional<QTime> time = showTripTimePicker(this, current.time());
  if (!time || self.isNull() || !isVisible()) return;
  const QDateTime picked(*day, QTime(time->hour(), time->minute()));
  (start ? start_ : end_) = picked;
  showTimes();
}

void TripFormDialog::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  confirm_->setEnabled(!saving);
}

void TripFormDialog::failed(const QString& message) {
  setSaving(false);
  saveError_->setMessage(message);
}

void TripFormDialog::save() {
  if (saving_) return;
  dateError_->hide();
  saveError_->setMessage(QString());
  const NumberMarks marks = state_.read(numberMarksProvider);
  // A detected drive's distance is recorded, not typed: nothing to check.
  if (canEditDateTime_) {
    const ValidationResult checked =
        Validate::amount(distance_->text(), marks,
                         AmountRule{.allowNegative = false, .allowZero = false, .field = kDistanceField,
                                    .label = u"Distance"_s});
    if (const std::optional<QString> message = AmountValidationMessages::messageIn(checked, this, kDistanceField)) {
      distanceError_->setText(*message);
      distanceError_->show();
      return;
    }
  }
  distanceError_->hide();
  if (canEditDateTime_ && end_ < start_) {
    dateError_->setText(u"End time must be after the start time."_s);
    dateError_->show();
    return;
  }
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return;
  setSaving(true);
  const TripFormInput input{.distance = distance_->text(),
                            .initialDistance = initialDistance_,
                            .purpose = purpose_->text(),
                            .note = note_->toPlainText(),
                            .odometerStart = odoStart_->text(),
                            .odometerEnd = odoEnd_->text(),
                            .start = start_,
                            .end = end_,
                            .vehicleUid = vehicleUid_,
                            .classification = static_cast<TripClassification>(classification_->checkedId())};
  const Trip stored = tripToSave(trip_, input, marks, trip_ ? QString() : newUid());
  whenFinished(upsertTrip(*db, stored), [self = QPointer<TripFormDialog>(this)](QFuture<void> done) {
    TripFormDialog* const dialog = self.data();
    if (dialog == nullptr || !dialog->isVisible()) return;
    try {
      rethrowIfFailed(done);
    } catch (...) {
      // Said under the form; the user may try again or cancel.
      dialog->failed(classifyFault(std::current_exception()).message());
      return;
    }
    dialog->accept();
  });
}

}  // namespace pv::mileage
