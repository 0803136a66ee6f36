#include "cloud/blobs/capture_partition_state.h"

#include "app/state/state_container.h"
#include "cloud/blobs/capture_partition_key_store.h"
#include "cloud/blobs/partition_blob_sweeper.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"

namespace pv {

const ComputedProvider<std::shared_ptr<const KeychainCapturePartitionKeyStore>> capturePartitionKeyStoreProvider(
    QStringLiteral("capturePartitionKeyStoreProvider"),
    [](Ref& ref) -> std::shared_ptr<const KeychainCapturePartitionKeyStore> {
      return std::make_shared<const KeychainCapturePartitionKeyStore>(ref.watch(keychainKeyValueStoreProvider));
    });

const ComputedProvider<std::shared_ptr<CaptureSweepsInFlight>> captureSweepsInFlightProvider(
    QStringLiteral("captureSweepsInFlightProvider"),
    [](Ref&) { return std::make_shared<CaptureSweepsInFlight>(); });

}  // namespace pv
