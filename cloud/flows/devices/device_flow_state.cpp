#include "cloud/flows/devices/device_flow_state.h"

namespace pv {

const SettableProvider<SecretKeyObserver> devicesSecretKeyObserverProvider(
    QStringLiteral("devicesSecretKeyObserverProvider"), SecretKeyObserver{});

}  // namespace pv
