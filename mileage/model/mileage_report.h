// The figures of the mileage reports: the jurisdictions of the rates, one
// jurisdiction's rates sorted once for valuing many trips, the trips of a
// range of days and the totals of one classification. Pure; any thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/period.h"
#include "mileage/model/mileage_values.h"

namespace pv::mileage {

// The distinct jurisdictions of the rates, in plain character order.
[[nodiscard]] std::vector<QString> rateJurisdictions(const std::vector<MileageRate>& rates);

// The rates of one jurisdiction that rateResolver may apply, sorted by their
// effective day once (stably, so a day's rates keep list order); resolve
// answers as rateResolver.resolve over the whole list does.
class JurisdictionRates {
 public:
  JurisdictionRates() = default;
  JurisdictionRates(const std::vector<MileageRate>& rates, const QString& jurisdiction);

  [[nodiscard]] const MileageRate* resolve(const QDateTime& start) const;
  // The trip's deduction by its rate; none without one.
  [[nodiscard]] std::optional<Decimal> deduction(const Trip& trip) const;

 private:
  std::vector<std::pair<qint64, MileageRate>> byDay_;  // local midnight in ms
};

// The local day of the trip's start.
[[nodiscard]] QDate tripDay(const Trip& trip);

// The period against `today`, its first and last dates those of the
// earliest and latest trip start.
[[nodiscard]] DateRange tripPeriodRange(PeriodType type, QDate today, const std::vector<Trip>& trips,
                                        int fiscalMonth = 1, int fiscalDay = 1);
// The trips that started on a day of the range, in list order.
[[nodiscard]] std::vector<Trip> tripsInRange(const std::vector<Trip>& trips, const DateRange& range);

struct ClassificationTotals {
  int trips = 0;
  Decimal meters{};
  std::optional<Decimal> deduction{};  // none when no trip had a rate
  int unmatched = 0;                    // trips without a rate
};

// The trips of the classification among `trips`; valued with `rates` when a
// jurisdiction is chosen (none: no deduction and nothing unmatched).
[[nodiscard]] ClassificationTotals classificationTotals(const std::vector<Trip>& trips,
                                                        TripClassification classification,
                                                        const JurisdictionRates* rates);

}  // namespace pv::mileage
