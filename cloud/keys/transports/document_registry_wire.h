// The cloud form of a signed document manifest and of an anchor beacon:
// the maps stored at "manifest/<version>" and "recovery_anchor/<counter>".
// Every key is required with its type; integers must be integral. Readers
// throw CloudDocumentShapeError (naming the key, never a value). Pure; any
// thread.
#pragma once

#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/transports/document_fields.h"

namespace pv {

// manifestVersion, reAnchorEpoch, entries, signerDeviceId, sig,
// revokedDevices; lists in the manifest's order.
[[nodiscard]] FirestoreFields documentManifestToMap(const DocumentManifest& manifest);
[[nodiscard]] DocumentManifest documentManifestFromMap(const FirestoreFields& map);

// epoch, keyVersion, counter, floorSeed {manifestVersion, deks}, mac,
// revokedDigest. Reading sorts the floor seed's documents by uid.
[[nodiscard]] FirestoreFields anchorBeaconToMap(const AnchorBeacon& beacon);
[[nodiscard]] AnchorBeacon anchorBeaconFromMap(const FirestoreFields& map);

}  // namespace pv
