#include "mileage/model/logbook_view.h"

#include "mileage/model/trip_deduplicator.h"

namespace pv::mileage {

LogbookView buildLogbookView(const std::vector<Trip>& trips) {
  const std::map<QString, QString> duplicates = TripDeduplicator{}.dedupe(trips);
  LogbookView view;
  view.trips.reserve(trips.size() - duplicates.size());
  for (const Trip& trip : trips) {
    if (!duplicates.contains(trip.uid)) view.trips.push_back(trip);
  }
  return view;
}

}  // namespace pv::mileage
