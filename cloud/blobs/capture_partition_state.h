// The state graph's values of the capture partitions: the key store over
// the keychain store, and the one set of blob sweeps running in this
// application run. Declarations only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class CaptureSweepsInFlight;
class KeychainCapturePartitionKeyStore;

// Over keychainKeyValueStoreProvider.
extern const ComputedProvider<std::shared_ptr<const KeychainCapturePartitionKeyStore>>
    capturePartitionKeyStoreProvider;
extern const ComputedProvider<std::shared_ptr<CaptureSweepsInFlight>> captureSweepsInFlightProvider;

}  // namespace pv
