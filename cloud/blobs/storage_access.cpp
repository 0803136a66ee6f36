#include "cloud/blobs/storage_access.h"

#include "app/state/state_container.h"
#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/store/firestore_access.h"
#include "core/clock.h"
#include "core/error.h"

namespace pv {
namespace {

// The one client both transports share, and with it its connections.
const ComputedProvider<std::shared_ptr<const StorageRestClient>> storageRestClientProvider(
    QStringLiteral("storageRestClientProvider"), [](Ref& ref) -> std::shared_ptr<const StorageRestClient> {
      const StorageAccess access = ref.watch(storageAccessProvider);
      std::shared_ptr<Clock> clock = ref.watch(storageClockProvider);
      if (access.bucket.isEmpty()) return nullptr;
      try {
        return std::make_shared<const StorageRestClient>(access, restIdTokenProviderFor(ref.container()),
                                                         std::move(clock));
      } catch (const ArgumentError&) {
        return nullptr;
      }
    });

}  // namespace

const ComputedProvider<StorageAccess> storageAccessProvider(QStringLiteral("storageAccessProvider"),
                                                            [](Ref&) { return StorageAccess{}; });

const ComputedProvider<std::shared_ptr<Clock>> storageClockProvider(
    QStringLiteral("storageClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<BlobStorageTransport>> blobStorageTransportProvider(
    QStringLiteral("blobStorageTransportProvider"), [](Ref& ref) -> std::shared_ptr<BlobStorageTransport> {
      std::shared_ptr<const StorageRestClient> client = ref.watch(storageRestClientProvider);
      if (!client) return nullptr;
      return std::make_shared<FirebaseStorageBlobTransport>(std::move(client), ref.watch(storageClockProvider));
    });

const ComputedProvider<std::shared_ptr<PartitionBlobStorageTransport>> partitionBlobStorageTransportProvider(
    QStringLiteral("partitionBlobStorageTransportProvider"),
    [](Ref& ref) -> std::shared_ptr<PartitionBlobStorageTransport> {
      std::shared_ptr<const StorageRestClient> client = ref.watch(storageRestClientProvider);
      if (!client) return nullptr;
      return std::make_shared<FirebaseStoragePartitionBlobTransport>(std::move(client),
                                                                     ref.watch(storageClockProvider));
    });

}  // namespace pv
