#include "mileage/state/mileage_providers.h"

#include <memory>

#include "app/state/state_container.h"
#include "mileage/storage/mileage_repository.h"

namespace pv::mileage {
namespace {

// The source's loading or error state as a value of another type.
template <class T, class S>
std::optional<AsyncValue<T>> notData(const AsyncValue<S>& source) {
  if (const AsyncError* error = source.errorOrNull()) return AsyncValue<T>::failure(error->error, error->stackTrace);
  if (!source.hasData()) return AsyncValue<T>::loading();
  return std::nullopt;
}

}  // namespace

const StreamProvider<std::vector<Trip>> tripsStreamProvider =
    documentStream<std::vector<Trip>>("tripsStreamProvider", &watchTrips);
const StreamProvider<std::vector<Vehicle>> vehiclesStreamProvider =
    documentStream<std::vector<Vehicle>>("vehiclesStreamProvider", &watchVehicles);
const StreamProvider<std::vector<Vehicle>> allVehiclesIncludingDeletedStreamProvider =
    documentStream<std::vector<Vehicle>>("allVehiclesIncludingDeletedStreamProvider",
                                         &watchAllVehiclesIncludingDeleted);
const StreamProvider<std::vector<MileageRate>> mileageRatesStreamProvider =
    documentStream<std::vector<MileageRate>>("mileageRatesStreamProvider", &watchMileageRates);
const StreamProvider<std::vector<ClassificationRule>> classificationRulesStreamProvider =
    documentStream<std::vector<ClassificationRule>>("classificationRulesStreamProvider", &watchClassificationRules);

const ComputedProvider<AsyncValue<LogbookView>> logbookViewProvider(
    QStringLiteral("logbookViewProvider"), [](Ref& ref) -> AsyncValue<LogbookView> {
      const AsyncValue<std::vector<Trip>>& trips = ref.watch(tripsStreamProvider);
      if (auto pending = notData<LogbookView>(trips)) return *pending;
      return AsyncValue<LogbookView>::data(buildLogbookView(trips.value()));
    });

const ComputedProvider<AsyncValue<std::vector<Trip>>> visibleTripsProvider(
    QStringLiteral("visibleTripsProvider"), [](Ref& ref) -> AsyncValue<std::vector<Trip>> {
      const AsyncValue<LogbookView>& view = ref.watch(logbookViewProvider);
      if (auto pending = notData<std::vector<Trip>>(view)) return *pending;
      // The view's own list, shared rather than copied.
      const std::shared_ptr<const LogbookView> held = view.shared();
      return AsyncValue<std::vector<Trip>>::fromShared(std::shared_ptr<const std::vector<Trip>>(held, &held->trips));
    });

const ComputedProvider<AsyncValue<std::vector<Trip>>> reportableTripsProvider(
    QStringLiteral("reportableTripsProvider"),
    [](Ref& ref) -> AsyncValue<std::vector<Trip>> { return ref.watch(visibleTripsProvider); });

}  // namespace pv::mileage
