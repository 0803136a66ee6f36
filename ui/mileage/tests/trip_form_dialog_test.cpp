#include "ui/mileage/trip_form_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/mileage/tests/mileage_fixture.h"
#include "ui/mileage/trip_route_map_card.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::dec;
using testsupport::onNextModal;
using testsupport::spinUntil;
using testsupport::uidOf;
using testsupport::vehicleNamed;

template <class W>
W* child(const QWidget& root, const QString& name) {
  W* found = root.findChild<W*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

void click(const QWidget& root, const QString& name) {
  if (auto* button = child<QPushButton>(root, name)) QTest::mouseClick(button, Qt::LeftButton);
}

class TripFormDialogTest : public testsupport::MileageFixture {
 protected:
  QPointer<TripFormDialog> open(std::optional<Trip> trip) {
    auto* dialog = new TripFormDialog(container, std::move(trip), window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    dialog->show();
    return dialog;
  }
  static void type(const QWidget& dialog, const QString& field, const QString& text) {
    auto* edit = child<QLineEdit>(dialog, field);
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  static QString shownError(const QWidget& dialog, const QString& name) {
    const auto* label = child<QLabel>(dialog, name);
    return label->isVisible() ? label->text() : QString();
  }
  // Picks the day shown and `time` in the two pickers of `button`.
  static void pickTime(const QWidget& dialog, const QString& button, const QTime& time) {
    onNextModal([time](QWidget& day) {
      onNextModal([time](QWidget& clock) {
        child<QTimeEdit>(clock, u"trip-time-picker-time"_s)->setTime(time);
        click(clock, u"trip-time-picker-ok"_s);
      });
      click(day, u"date-picker-ok"_s);
    });
    click(dialog, button);
  }
};

TEST_F(TripFormDialogTest, ANewTripGetsTheDefaultVehicleUnlessTheUserChoseNone) {
  const struct {
    const char* name;
    std::vector<Vehicle> vehicles;
    std::optional<QString> offered;
  } cases[] = {
      {"one, not flagged", {vehicleNamed("a", "Van")}, uidOf("a")},
      {"two, none flagged", {vehicleNamed("b", "Van"), vehicleNamed("c", "Car")}, std::nullopt},
      {"one flagged", {vehicleNamed("d", "Van"), vehicleNamed("e", "Car", true)}, uidOf("e")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Vehicle& vehicle : c.vehicles) add(vehicle);
    QPointer<TripFormDialog> dialog = open(std::nullopt);
    auto* vehicle = child<QComboBox>(*dialog, u"trip-vehicle"_s);
    ASSERT_TRUE(spinUntil([&] {
      return vehicle->count() == static_cast<int>(c.vehicles.size()) + 1 &&
             vehicle->itemData(1).toString() == c.vehicles.front().uid;
    }));
    EXPECT_EQ(dialog->vehicleUid(), c.offered);
    EXPECT_EQ(vehicle->currentData().isValid() ? std::optional<QString>(vehicle->currentData().toString()) : std::nullopt,
              c.offered);
    delete dialog.data();
    for (const Vehicle& each : c.vehicles) deleteVehicle(*db, each.uid).waitForFinished();
  }

  add(vehicleNamed("f", "Van"));
  QPointer<TripFormDialog> dialog = open(std::nullopt);
  auto* vehicle = child<QComboBox>(*dialog, u"trip-vehicle"_s);
  ASSERT_TRUE(spinUntil([&] { return dialog->vehicleUid() == uidOf("f"); }));
  vehicle->setCurrentIndex(0);
  emit vehicle->activated(0);  // the user picks "No vehicle"
  EXPECT_EQ(vehicle->currentText(), "No vehicle");
  add(vehicleNamed("f", "Van renamed"));
  ASSERT_TRUE(spinUntil([&] { return vehicle->findText(u"Van renamed"_s) >= 0; }));
  EXPECT_EQ(dialog->vehicleUid(), std::nullopt) << "an explicit choice is never overridden";
  EXPECT_EQ(vehicle->currentText(), "No vehicle");
}

TEST_F(TripFormDialogTest, AddingAtOnceStoresTheOpeningMomentAndTheTypedFields) {
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  QPointer<TripFormDialog> dialog = open(std::nullopt);
  EXPECT_EQ(dialog->windowTitle(), "Add trip");
  EXPECT_EQ(child<QPushButton>(*dialog, u"trip-save"_s)->text(), "Add");
  EXPECT_EQ(dialog->findChild<QWidget*>(u"trip-map-card"_s), nullptr) << "no map for a new trip";
  type(*dialog, u"trip-distance"_s, u"12.5x"_s);  // the filter drops the letter
  EXPECT_EQ(child<QLineEdit>(*dialog, u"trip-distance"_s)->text(), "12.5");
  type(*dialog, u"trip-purpose"_s, u"  Client visit  "_s);
  click(*dialog, u"trip-class-business"_s);
  pv::testsupport::saveScreenshot(*dialog, u"trip_form_add"_s);
  click(*dialog, u"trip-save"_s);
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  ASSERT_TRUE(tripsReach([](const std::vector<Trip>& trips) { return trips.size() == 1; }));
  const Trip stored = storedTrips().front();
  EXPECT_EQ(stored.startTime, stored.endTime);
  EXPECT_GE(stored.startTime, before.toUTC());
  EXPECT_LE(stored.startTime, QDateTime::currentDateTime().toUTC());
  EXPECT_EQ(stored.distanceMeters, dec("20116.8"));
  EXPECT_EQ(stored.purpose, "Client visit");
  EXPECT_EQ(stored.classification, TripClassification::business);
  EXPECT_FALSE(stored.autoDetected);
  EXPECT_EQ(stored.uid.size(), 32);
}

TEST_F(TripFormDialogTest, ChecksShowUnderTheirFieldsAndWriteNothing) {
  QPointer<TripFormDialog> dialog = open(std::nullopt);
  const struct {
    const char* typed;
    const char* message;
  } distances[] = {
      {"", "Distance is required."},
      {"0", "Distance must not be zero."},
      {"1.2.3", "Distance must be a valid number."},
  };
  for (const auto& c : distances) {
    SCOPED_TRACE(c.typed);
    type(*dialog, u"trip-distance"_s, QString::fromUtf8(c.typed));
    click(*dialog, u"trip-save"_s);
    EXPECT_EQ(shownError(*dialog, u"trip-distance-error"_s), QString::fromUtf8(c.message));
    EXPECT_FALSE(dialog->saving());
  }

  type(*dialog, u"trip-distance"_s, u"3"_s);
  const QTime ten(10, 0);
  pickTime(*dialog, u"trip-start"_s, ten);
  ASSERT_TRUE(spinUntil([&] { return dialog->start().time() == ten; }));
  pickTime(*dialog, u"trip-end"_s, QTime(9, 59));
  ASSERT_TRUE(spinUntil([&] { return dialog->end().time() == QTime(9, 59); }));
  EXPECT_TRUE(child<QPushButton>(*dialog, u"trip-start"_s)->text().endsWith(u" 10:00"_s));
  EXPECT_TRUE(child<QPushButton>(*dialog, u"trip-end"_s)->text().startsWith(u"End: "_s));
  click(*dialog, u"trip-save"_s);
  EXPECT_EQ(shownError(*dialog, u"trip-distance-error"_s), QString());
  EXPECT_EQ(shownError(*dialog, u"trip-date-error"_s), "End time must be after the start time.");
  pv::testsupport::saveScreenshot(*dialog, u"trip_form_errors"_s);
  EXPECT_TRUE(storedTrips().empty());

  // Equal start and end are accepted.
  pickTime(*dialog, u"trip-end"_s, ten);
  ASSERT_TRUE(spinUntil([&] { return dialog->end().time() == ten; }));
  click(*dialog, u"trip-save"_s);
  ASSERT_TRUE(tripsReach([](const std::vector<Trip>& trips) { return trips.size() == 1; }));
  EXPECT_EQ(storedTrips().front().startTime.toLocalTime().time(), ten);
}

TEST_F(TripFormDialogTest, CancellingEitherPickerKeepsTheValue) {
  QPointer<TripFormDialog> dialog = open(std::nullopt);
  const QDateTime start = dialog->start();
  onNextModal([](QWidget& day) { click(day, u"date-picker-cancel"_s); });
  click(*dialog, u"trip-start"_s);
  ASSERT_TRUE(spinUntil([] { return QApplication::activeModalWidget() == nullptr; }));
  onNextModal([](QWidget& day) {
    onNextModal([](QWidget& clock) {
      child<QTimeEdit>(clock, u"trip-time-picker-time"_s)->setTime(QTime(3, 3));
      click(clock, u"trip-time-picker-cancel"_s);
    });
    click(day, u"date-picker-ok"_s);
  });
  click(*dialog, u"trip-start"_s);
  ASSERT_TRUE(spinUntil([] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(dialog->start(), start);
}

TEST_F(TripFormDialogTest, OneOdometerReadingFillsInTheOther) {
  QPointer<TripFormDialog> dialog = open(std::nullopt);
  const auto text = [&](const char* name) { return child<QLineEdit>(*dialog, QString::fromLatin1(name))->text(); };
  type(*dialog, u"trip-odometer-start"_s, u"1000"_s);
  EXPECT_EQ(text("trip-odometer-end"), "") << "no distance, nothing filled in";
  type(*dialog, u"trip-distance"_s, u"12.5"_s);
  EXPECT_EQ(text("trip-odometer-end"), "") << "the distance does not fill the readings";
  type(*dialog, u"trip-odometer-start"_s, u"1000"_s);
  EXPECT_EQ(text("trip-odometer-end"), "1012.5");
  type(*dialog, u"trip-distance"_s, u"12"_s);
  type(*dialog, u"trip-odometer-end"_s, u"5"_s);
  EXPECT_EQ(text("trip-odometer-start"), "0");
  EXPECT_EQ(text("trip-odometer-end"), "5") << "the field typed in is never rewritten";
}

TEST_F(TripFormDialogTest, ADetectedDriveKeepsItsRecordedTimesAndDistance) {
  Trip drive = testsupport::tripAt("d", QDateTime(QDate(2025, 3, 4), QTime(8, 0), Qt::UTC));
  drive.autoDetected = true;
  drive.confidence = 0.7;
  drive.distanceMeters = dec("1000");
  drive.routePolyline = u"_p~iF~ps|U_ulLnnqC_mqNvxq`@"_s;
  add(drive);
  QPointer<TripFormDialog> dialog = open(drive);
  EXPECT_EQ(dialog->windowTitle(), "Edit trip");
  EXPECT_EQ(child<QPushButton>(*dialog, u"trip-save"_s)->text(), "Save");
  EXPECT_FALSE(child<QPushButton>(*dialog, u"trip-start"_s)->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*dialog, u"trip-end"_s)->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(*dialog, u"trip-distance"_s)->isEnabled());
  EXPECT_EQ(child<QLineEdit>(*dialog, u"trip-distance"_s)->text(), "0.62");
  EXPECT_NE(child<QLabel>(*dialog, u"trip-detected-note"_s), nullptr);
  EXPECT_NE(dialog->findChild<QWidget*>(u"trip-map-view"_s), nullptr) << "the route on its map";
  add(vehicleNamed("v", "Van"));
  auto* vehicle = child<QComboBox>(*dialog, u"trip-vehicle"_s);
  ASSERT_TRUE(spinUntil([&] { return vehicle->count() == 2; }));
  pv::testsupport::saveScreenshot(*dialog, u"trip_form_detected_drive"_s);
  vehicle->setCurrentIndex(1);
  emit vehicle->activated(1);
  type(*dialog, u"trip-purpose"_s, u"Depot"_s);
  type(*dialog, u"trip-odometer-start"_s, u"500"_s);
  click(*dialog, u"trip-class-personal"_s);
  click(*dialog, u"trip-save"_s);
  ASSERT_TRUE(tripsReach([&](const std::vector<Trip>& trips) { return find(trips, drive.uid)->purpose == "Depot"; }));
  const Trip stored = *find(storedTrips(), drive.uid);
  EXPECT_EQ(stored.startTime, drive.startTime);
  EXPECT_EQ(stored.endTime, drive.endTime);
  EXPECT_EQ(stored.distanceMeters, dec("1000"));
  EXPECT_EQ(stored.vehicleUid, uidOf("v"));
  EXPECT_EQ(stored.classification, TripClassification::personal);
  EXPECT_EQ(stored.odometerStart, dec("500"));
  EXPECT_EQ(stored.confidence, 0.7);
  EXPECT_EQ(stored.routePolyline, drive.routePolyline);
}

TEST_F(TripFormDialogTest, SavingAManualTripUnchangedKeepsItsMetres) {
  Trip trip = testsupport::tripAt("m", QDateTime(QDate(2025, 3, 4), QTime(8, 0), Qt::UTC));
  trip.distanceMeters = dec("1000");
  trip.purpose = u"Bank"_s;
  trip.vehicleUid = uidOf("gone");  // no such vehicle: kept
  trip.startPoint = GeoPoint{51.5, -0.1};
  trip.endPoint = GeoPoint{51.52, -0.12};
  add(trip);
  QPointer<TripFormDialog> dialog = open(trip);
  EXPECT_TRUE(child<QLineEdit>(*dialog, u"trip-distance"_s)->isEnabled());
  EXPECT_EQ(dialog->findChild<QLabel*>(u"trip-detected-note"_s), nullptr);
  pv::testsupport::saveScreenshot(*dialog, u"trip_form_edit"_s);
  type(*dialog, u"trip-purpose"_s, u"Bank run"_s);
  click(*dialog, u"trip-save"_s);
  ASSERT_TRUE(tripsReach([&](const std::vector<Trip>& trips) { return find(trips, trip.uid)->purpose == "Bank run"; }));
  const Trip stored = *find(storedTrips(), trip.uid);
  EXPECT_EQ(stored.distanceMeters, dec("1000"));
  EXPECT_EQ(stored.startTime, trip.startTime);
  EXPECT_EQ(stored.startPoint, trip.startPoint);
}

TEST_F(TripFormDialogTest, AFailedWriteIsSaidUnderTheFormWithBothActionsBackOn) {
  refuseTripWrites();
  QPointer<TripFormDialog> dialog = open(std::nullopt);
  type(*dialog, u"trip-distance"_s, u"4"_s);
  click(*dialog, u"trip-save"_s);
  EXPECT_TRUE(dialog->saving());
  EXPECT_FALSE(child<QPushButton>(*dialog, u"trip-cancel"_s)->isEnabled());
  auto* failure = child<InlineFailure>(*dialog, u"trip-save-error"_s);
  ASSERT_TRUE(spinUntil([&] { return !dialog->saving(); }));
  EXPECT_EQ(failure->text(), "Something went wrong. Please try again.");
  EXPECT_TRUE(child<QPushButton>(*dialog, u"trip-cancel"_s)->isEnabled());
  EXPECT_TRUE(child<QPushButton>(*dialog, u"trip-save"_s)->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
  click(*dialog, u"trip-cancel"_s);
  EXPECT_TRUE(spinUntil([&] { return dialog.isNull(); }));
}

}  // namespace
}  // namespace pv::mileage
