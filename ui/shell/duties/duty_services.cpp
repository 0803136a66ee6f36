#include "ui/shell/duties/duty_services.h"

#include "app/state/state_container.h"
#include "cloud/keys/services/document_protection_state.h"

namespace pv {

const ComputedProvider<AsyncValue<bool>> otherDeviceProtectedProvider(
    QStringLiteral("otherDeviceProtectedProvider"),
    [](Ref& ref) { return ref.watch(protectedOnAnotherDeviceProvider); }, Lifetime::whileWatched);

}  // namespace pv
