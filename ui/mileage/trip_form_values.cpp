#include "ui/mileage/trip_form_values.h"

#include <algorithm>

#include "core/amount_parsing.h"
#include "mileage/model/mileage_format.h"

namespace pv::mileage {

std::optional<QString> resolveDefaultVehicleUid(const std::vector<Vehicle>& vehicles) {
  for (const Vehicle& vehicle : vehicles) {
    if (vehicle.isDefault) return vehicle.uid;
  }
  if (vehicles.size() == 1) return vehicles.front().uid;
  return std::nullopt;
}

std::optional<QString> odometerEndFromStart(const QString& distance, const QString& start, const NumberMarks& marks) {
  const std::optional<Decimal> miles = parseAmount(distance, marks);
  if (!miles) return std::nullopt;
  const std::optional<Decimal> from = parseAmount(start, marks);
  if (!from) return std::nullopt;
  return amountEntryText(*from + *miles, marks);
}

std::optional<QString> odometerStartFromEnd(const QString& distance, const QString& end, const NumberMarks& marks) {
  const std::optional<Decimal> miles = parseAmount(distance, marks);
  if (!miles) return std::nullopt;
  const std::optional<Decimal> to = parseAmount(end, marks);
  if (!to) return std::nullopt;
  Decimal start = *to - *miles;
  if (start.isNegative()) start = Decimal();
  return amountEntryText(start, marks);
}

QString formatDateTime(const LoftdeskDateFormat& format, const QDateTime& moment) {
  return format.shortDate(moment.date()) + u' ' + moment.time().toString(QStringLiteral("HH:mm"));
}

ConfidenceBand confidenceBand(double confidence) {
  if (confidence >= 0.8) return ConfidenceBand::high;
  if (confidence >= 0.5) return ConfidenceBand::medium;
  return ConfidenceBand::low;
}

QString confidenceText(ConfidenceBand band) {
  switch (band) {
    case ConfidenceBand::high: return QStringLiteral("High confidence");
    case ConfidenceBand::medium: return QStringLiteral("Medium confidence");
    case ConfidenceBand::low: return QStringLiteral("Low confidence");
  }
  return {};
}

QColor confidenceColour(ConfidenceBand band) {
  switch (band) {
    case ConfidenceBand::high: return QColor(0x2E7D32);
    case ConfidenceBand::medium: return QColor(0xEF6C00);
    case ConfidenceBand::low: return QColor(0xC62828);
  }
  return {};
}

std::map<QString, QString> vehicleLabels(const std::vector<Vehicle>& vehicles) {
  std::map<QString, QString> labels;
  for (const Vehicle& vehicle : vehicles) {
    labels[vehicle.uid] = vehicle.deletedAt ? vehicle.name + QStringLiteral(" (deleted)") : vehicle.name;
  }
  return labels;
}

std::vector<Trip> newestFirst(std::vector<Trip> trips) {
  std::stable_sort(trips.begin(), trips.end(),
                   [](const Trip& a, const Trip& b) { return a.startTime > b.startTime; });
  return trips;
}

QString distanceEntryText(const Decimal& meters, const NumberMarks& marks) {
  return amountEntryText(metersToMiles(meters), marks);
}

Trip tripToSave(const std::optional<Trip>& edited, const TripFormInput& input, const NumberMarks& marks,
                const QString& newUid) {
  Trip trip = edited.value_or(Trip{});
  if (!edited) {
    trip.uid = newUid;
    trip.autoDetected = false;
    trip.confidence = 1.0;
    trip.pointCount = 0;
  }
  if (!(edited && edited->autoDetected)) {
    trip.startTime = input.start.toUTC();
    trip.endTime = input.end.toUTC();
    const bool unchanged = edited && input.distance == input.initialDistance;
    if (!unchanged) trip.distanceMeters = milesToMeters(parseAmount(input.distance, marks).value_or(Decimal()));
  }
  trip.vehicleUid = input.vehicleUid;
  trip.classification = input.classification;
  trip.purpose = input.purpose.trimmed();
  trip.note = input.note.trimmed();
  trip.odometerStart = parseAmount(input.odometerStart, marks);
  trip.odometerEnd = parseAmount(input.odometerEnd, marks);
  return trip;
}

}  // namespace pv::mileage
