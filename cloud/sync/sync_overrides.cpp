#include "cloud/sync/sync_overrides.h"

#include "app/state/state_container.h"
#include "cloud/sync/wire_row.h"
#include "documents/doctor/doctor_state.h"

namespace pv {

std::vector<Override> syncOverrides() {
  using Maker = std::function<std::shared_ptr<SyncRecordWire>(AppDatabase&)>;
  return {Override::of(syncRecordWireProvider,
                       ComputedProvider<Maker>(QStringLiteral("syncRecordWireProvider"),
                                               [](Ref&) { return Maker(&makeCloudSyncRecordWire); }))};
}

}  // namespace pv
