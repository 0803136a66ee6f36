// How the application reaches cloud object storage: over its REST
// interface, in the bucket of the build's cloud project. Start-up puts the
// build's origin and bucket in place; until then the access names no
// bucket and there are no storage transports.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"
#include "cloud/blobs/storage_rest_client.h"

namespace pv {

class BlobStorageTransport;
class Clock;
class PartitionBlobStorageTransport;

using StorageAccess = RestStorageAccess;

extern const ComputedProvider<StorageAccess> storageAccessProvider;

// The clock of the storage bounds: the system clock unless a test puts
// another in its place.
extern const ComputedProvider<std::shared_ptr<Clock>> storageClockProvider;

// The transports over one storage client of the access, which sends the
// signed-in user's ID token (restIdTokenProviderFor); none while the access
// names no bucket, or an origin or bucket the client refuses. UI thread
// only.
extern const ComputedProvider<std::shared_ptr<BlobStorageTransport>> blobStorageTransportProvider;
extern const ComputedProvider<std::shared_ptr<PartitionBlobStorageTransport>> partitionBlobStorageTransportProvider;

}  // namespace pv
