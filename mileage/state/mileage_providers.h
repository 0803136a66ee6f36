// The mileage log's values of the state graph: the watch streams of the
// four mileage tables over the open document, and the logbook made from the
// trips. Each follows databaseProvider, so opening another document builds
// them all again. UI thread only.
#pragma once

#include <vector>

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "app/state/stream_value.h"
#include "mileage/model/logbook_view.h"
#include "mileage/model/mileage_values.h"

namespace pv::mileage {

// Every live trip, duplicates included.
extern const StreamProvider<std::vector<Trip>> tripsStreamProvider;
// The live vehicles; every vehicle, deleted ones included.
extern const StreamProvider<std::vector<Vehicle>> vehiclesStreamProvider;
extern const StreamProvider<std::vector<Vehicle>> allVehiclesIncludingDeletedStreamProvider;
// Every rate, deleted ones included.
extern const StreamProvider<std::vector<MileageRate>> mileageRatesStreamProvider;
// The live rules.
extern const StreamProvider<std::vector<ClassificationRule>> classificationRulesStreamProvider;

// Made again from the whole list on every list of the trips stream; loading
// or failed with the stream, with its error.
extern const ComputedProvider<AsyncValue<LogbookView>> logbookViewProvider;
// The logbook's trips: the live trips less those that duplicate another.
extern const ComputedProvider<AsyncValue<std::vector<Trip>>> visibleTripsProvider;
// The same list, for the reports.
extern const ComputedProvider<AsyncValue<std::vector<Trip>>> reportableTripsProvider;

}  // namespace pv::mileage
