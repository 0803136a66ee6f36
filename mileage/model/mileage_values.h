// The values of the mileage log: trips, vehicles, mileage rates and
// classification rules, the point they share and their enumerations. Plain
// immutable values, apart from the row records of the mileage tables; only
// the repository (storage/) sees both.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

#include "core/decimal.h"

namespace pv::mileage {

struct GeoPoint {
  double lat = 0.0;  // degrees
  double lng = 0.0;  // degrees
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// Stored as their index; the order is part of the stored form.
enum class TripClassification { unclassified, business, personal };
enum class DistanceUnit { miles, kilometers };
enum class ClassificationRuleKind { matchPlace, matchRoute, commute };
enum class TripRouteDisplayKind { none, endpointsOnly, route };

// "Unclassified", "Business", "Personal".
[[nodiscard]] QString classificationLabel(TripClassification classification);

// The value of a stored index, or none for an index outside the list.
[[nodiscard]] std::optional<TripClassification> tripClassificationAt(qint64 index);
[[nodiscard]] std::optional<DistanceUnit> distanceUnitAt(qint64 index);
[[nodiscard]] std::optional<ClassificationRuleKind> classificationRuleKindAt(qint64 index);

struct Trip {
  QString uid{};  // 32 lowercase hex digits
  std::optional<QString> vehicleUid{};
  QDateTime startTime{};
  QDateTime endTime{};
  Decimal distanceMeters{};
  bool autoDetected = false;
  TripClassification classification = TripClassification::unclassified;
  double confidence = 1.0;
  qint64 pointCount = 0;
  std::optional<GeoPoint> startPoint{};
  std::optional<GeoPoint> endPoint{};
  std::optional<QString> routePolyline{};
  QString purpose{};
  QString note{};
  std::optional<Decimal> odometerStart{};
  std::optional<Decimal> odometerEnd{};
  std::optional<QString> mileageRateUid{};
  // The ledger transaction the trip was posted as: a trip with one is posted.
  std::optional<QString> linkedTransactionUid{};
  std::optional<QDateTime> deletedAt{};

  // endTime minus startTime; zero when either is not a valid moment.
  [[nodiscard]] std::chrono::milliseconds duration() const;
  // The same trip with another classification.
  [[nodiscard]] Trip copyWith(TripClassification newClassification) const;

  friend bool operator==(const Trip&, const Trip&) = default;
};

struct Vehicle {
  QString uid{};
  QString name{};
  QString plate{};
  std::optional<Decimal> odometerStart{};
  bool active = true;
  std::optional<QDateTime> deletedAt{};
  bool isDefault = false;
  friend bool operator==(const Vehicle&, const Vehicle&) = default;
};

struct MileageRate {
  QString uid{};
  QString jurisdiction{};
  qint64 year = 0;
  QString category = QStringLiteral("business");
  Decimal ratePerUnit{};
  DistanceUnit unit = DistanceUnit::miles;
  QDate effectiveFrom{};  // applies from this day's local midnight
  // Read from the row, never written by an upsert; a deleted rate is listed
  // but never applied.
  std::optional<QDateTime> deletedAt{};
  friend bool operator==(const MileageRate&, const MileageRate&) = default;
};

struct ClassificationRule {
  QString uid{};
  ClassificationRuleKind kind = ClassificationRuleKind::matchPlace;
  TripClassification classification = TripClassification::unclassified;
  std::optional<GeoPoint> pointA{};
  std::optional<GeoPoint> pointB{};  // route and commute rules
  double radiusMeters = 150.0;
  QString label{};
  bool active = true;
  std::optional<QDateTime> deletedAt{};
  friend bool operator==(const ClassificationRule&, const ClassificationRule&) = default;
};

}  // namespace pv::mileage
