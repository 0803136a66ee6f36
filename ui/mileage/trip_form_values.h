// The trip screens' rules that need no widget: the vehicle a new trip is
// offered, the odometer reading filled in from the other, the texts of a row
// and the trip a form stores. Pure; any thread.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "core/date_format.h"
#include "core/money.h"
#include "mileage/model/mileage_values.h"

namespace pv::mileage {

// The first vehicle flagged as the default; else the only vehicle; else none.
[[nodiscard]] std::optional<QString> resolveDefaultVehicleUid(const std::vector<Vehicle>& vehicles);

// The odometer end to show after an edit of the start: start plus distance;
// none when either text gives no number.
[[nodiscard]] std::optional<QString> odometerEndFromStart(const QString& distance, const QString& start,
                                                          const NumberMarks& marks);
// The odometer start after an edit of the end: end less distance, at least 0.
[[nodiscard]] std::optional<QString> odometerStartFromEnd(const QString& distance, const QString& end,
                                                          const NumberMarks& marks);

// The short day, a blank and the 24-hour time, "03/04/2025 07:05".
[[nodiscard]] QString formatDateTime(const LoftdeskDateFormat& format, const QDateTime& moment);

enum class ConfidenceBand { high, medium, low };
// 0.8 and above high, 0.5 and above medium, else low.
[[nodiscard]] ConfidenceBand confidenceBand(double confidence);
// "High confidence", "Medium confidence", "Low confidence".
[[nodiscard]] QString confidenceText(ConfidenceBand band);
[[nodiscard]] QColor confidenceColour(ConfidenceBand band);

// Vehicle uid to its name, " (deleted)" after the name of a deleted one.
[[nodiscard]] std::map<QString, QString> vehicleLabels(const std::vector<Vehicle>& vehicles);
// The trips by start, newest first; trips of one start keep their order.
[[nodiscard]] std::vector<Trip> newestFirst(std::vector<Trip> trips);

// What the trip form holds when its filled action is pressed.
struct TripFormInput {
  QString distance{};
  // The distance text the form opened with: an unchanged text keeps the
  // stored metres, which its two decimal places may not hold.
  QString initialDistance{};
  QString purpose{};
  QString note{};
  QString odometerStart{};
  QString odometerEnd{};
  QDateTime start{};  // local
  QDateTime end{};    // local
  std::optional<QString> vehicleUid{};
  TripClassification classification = TripClassification::unclassified;
};

// The distance text a form opens with for `meters`.
[[nodiscard]] QString distanceEntryText(const Decimal& meters, const NumberMarks& marks);

// The trip to store: the edited trip with the form's fields, or a new one of
// `newUid`. A detected drive keeps its recorded times and distance. The
// distance text must have passed its check.
[[nodiscard]] Trip tripToSave(const std::optional<Trip>& edited, const TripFormInput& input, const NumberMarks& marks,
                              const QString& newUid);

}  // namespace pv::mileage
