#include "ui/mileage/trip_form_values.h"

#include <gtest/gtest.h>


#include "mileage/model/mileage_format.h"
#include "ui/mileage/tests/mileage_fixture.h"

namespace pv::mileage {
namespace {

using testsupport::dec;
using testsupport::uidOf;
using testsupport::vehicleNamed;

const NumberMarks kPoint{};
const NumberMarks kComma{QStringLiteral(","), QStringLiteral(".")};

TEST(TripFormValues, TheDefaultVehicleIsTheFlaggedOneElseTheOnlyOne) {
  const Vehicle a = vehicleNamed("a", "Van");
  const Vehicle b = vehicleNamed("b", "Car");
  const Vehicle flagged = vehicleNamed("c", "Truck", true);
  EXPECT_EQ(resolveDefaultVehicleUid({}), std::nullopt);
  EXPECT_EQ(resolveDefaultVehicleUid({a}), a.uid);
  EXPECT_EQ(resolveDefaultVehicleUid({a, b}), std::nullopt);
  EXPECT_EQ(resolveDefaultVehicleUid({a, flagged, b}), flagged.uid);
  EXPECT_EQ(resolveDefaultVehicleUid({flagged}), flagged.uid);
}

TEST(TripFormValues, OneOdometerReadingFillsTheOtherFromTheDistance) {
  const struct {
    const char* distance;
    const char* reading;
    bool fromStart;
    NumberMarks marks;
    std::optional<QString> other;
  } cases[] = {
      {"12.5", "1000", true, kPoint, QStringLiteral("1012.5")},
      {"12", "5", false, kPoint, QStringLiteral("0")},  // never below zero
      {"12", "100.25", false, kPoint, QStringLiteral("88.25")},
      {"2,5", "10", true, kComma, QStringLiteral("12,5")},
      {"", "1000", true, kPoint, std::nullopt},  // no distance, nothing filled
      {"12", "", true, kPoint, std::nullopt},
      {"12", "abc", false, kPoint, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " / " << c.reading);
    const QString distance = QString::fromUtf8(c.distance);
    const QString reading = QString::fromUtf8(c.reading);
    EXPECT_EQ(c.fromStart ? odometerEndFromStart(distance, reading, c.marks)
                          : odometerStartFromEnd(distance, reading, c.marks),
              c.other);
  }
}

TEST(TripFormValues, RowTexts) {
  const LoftdeskDateFormat monthFirst(DateOrder::monthFirst);
  EXPECT_EQ(formatDateTime(monthFirst, QDateTime(QDate(2025, 3, 4), QTime(7, 5, 59))), "03/04/2025 07:05");
  EXPECT_EQ(formatDateTime(LoftdeskDateFormat(DateOrder::yearFirst), QDateTime(QDate(2025, 3, 4), QTime(23, 0))),
            "2025-03-04 23:00");

  const struct {
    double confidence;
    const char* text;
  } bands[] = {{1.0, "High confidence"}, {0.8, "High confidence"}, {0.79, "Medium confidence"},
               {0.5, "Medium confidence"}, {0.49, "Low confidence"}, {0.0, "Low confidence"}};
  for (const auto& band : bands) {
    EXPECT_EQ(confidenceText(confidenceBand(band.confidence)), QString::fromUtf8(band.text)) << band.confidence;
  }

  Vehicle gone = vehicleNamed("g", "Old van");
  gone.deletedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
  const std::map<QString, QString> labels = vehicleLabels({vehicleNamed("a", "Car"), gone});
  EXPECT_EQ(labels.at(uidOf("a")), "Car");
  EXPECT_EQ(labels.at(uidOf("g")), "Old van (deleted)");

  const QDateTime noon(QDate(2025, 3, 4), QTime(12, 0), Qt::UTC);
  const std::vector<Trip> sorted = newestFirst({testsupport::tripAt("a", noon), testsupport::tripAt("b", noon.addDays(1)),
                                                testsupport::tripAt("c", noon.addDays(-1)), testsupport::tripAt("d", noon)});
  QStringList order;
  for (const Trip& trip : sorted) order << trip.uid.left(1);
  EXPECT_EQ(order.join(u','), "b,a,d,c") << "one start keeps the stream's order";
}

TEST(TripFormValues, TheStoredTripKeepsWhatTheFormDoesNotEdit) {
  const QDateTime start(QDate(2025, 3, 4), QTime(8, 0));
  const QDateTime end(QDate(2025, 3, 4), QTime(9, 15));
  TripFormInput input{.distance = QStringLiteral("12.5"),
                      .purpose = QStringLiteral("  Client visit "),
                      .note = QStringLiteral(" n "),
                      .odometerStart = QStringLiteral("1000"),
                      .odometerEnd = QStringLiteral("x"),
                      .start = start,
                      .end = end,
                      .vehicleUid = uidOf("v"),
                      .classification = TripClassification::business};

  const Trip added = tripToSave(std::nullopt, input, kPoint, uidOf("new"));
  EXPECT_EQ(added.uid, uidOf("new"));
  EXPECT_EQ(added.startTime, start.toUTC());
  EXPECT_EQ(added.endTime, end.toUTC());
  EXPECT_EQ(added.distanceMeters, dec("20116.8"));
  EXPECT_FALSE(added.autoDetected);
  EXPECT_EQ(added.confidence, 1.0);
  EXPECT_EQ(added.purpose, "Client visit");
  EXPECT_EQ(added.note, "n");
  EXPECT_EQ(added.odometerStart, dec("1000"));
  EXPECT_EQ(added.odometerEnd, std::nullopt) << "no number, no reading";
  EXPECT_EQ(added.vehicleUid, uidOf("v"));
  EXPECT_EQ(added.classification, TripClassification::business);

  // 1000 m shows as 0.62 mi: saved unchanged it stays 1000 m, not 997.79.
  Trip stored = testsupport::tripAt("e", QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
  stored.distanceMeters = dec("1000");
  stored.routePolyline = QStringLiteral("??");
  stored.linkedTransactionUid = uidOf("t");
  input.initialDistance = distanceEntryText(stored.distanceMeters, kPoint);
  input.distance = input.initialDistance;
  EXPECT_EQ(input.distance, "0.62");
  const Trip kept = tripToSave(stored, input, kPoint, QString());
  EXPECT_EQ(kept.uid, stored.uid);
  EXPECT_EQ(kept.distanceMeters, dec("1000"));
  EXPECT_EQ(kept.startTime, start.toUTC()) << "a manual trip takes the form's times";
  EXPECT_EQ(kept.routePolyline, stored.routePolyline);
  EXPECT_EQ(kept.linkedTransactionUid, stored.linkedTransactionUid);
  input.distance = QStringLiteral("0.620");
  EXPECT_EQ(tripToSave(stored, input, kPoint, QString()).distanceMeters, dec("997.79328")) << "a changed text counts";

  // A detected drive keeps its recorded times and distance.
  Trip detected = stored;
  detected.autoDetected = true;
  detected.confidence = 0.6;
  detected.pointCount = 40;
  input.distance = QStringLiteral("99");
  const Trip drive = tripToSave(detected, input, kPoint, QString());
  EXPECT_EQ(drive.startTime, detected.startTime);
  EXPECT_EQ(drive.endTime, detected.endTime);
  EXPECT_EQ(drive.distanceMeters, detected.distanceMeters);
  EXPECT_EQ(drive.confidence, 0.6);
  EXPECT_EQ(drive.pointCount, 40);
  EXPECT_EQ(drive.purpose, "Client visit");
  EXPECT_EQ(drive.classification, TripClassification::business);
}

}  // namespace
}  // namespace pv::mileage
