// The state values that tie the sync engine to the open document and the
// signed-in user: the manifest service and its collaborators, the cloud
// document uid of the open document, its started sync service, and the key
// versions the last pull found missing. The key stores they use are those
// of cloud/keys/stores/key_store_state.h. Declarations only. UI thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/state/state_container.h"
#include "cloud/keys/services/document_manifest_service.h"

namespace pv {

template <class T>
class FutureProvider;

class DocumentManifestFloorStore;
class SyncService;
class TrustedDeviceRegistry;

extern const ComputedProvider<std::shared_ptr<const DocumentManifestFloorStore>> documentManifestFloorStoreProvider;
extern const ComputedProvider<std::shared_ptr<const TrustedDeviceRegistry>>
    documentManifestTrustedDeviceRegistryProvider;
// Each call reads this device's signing key pair for the user and gives its
// public half, none when none is held; the secret half goes at once.
using OwnSignKeyReader = std::function<QFuture<std::optional<QByteArray>>(const QString& userUid)>;
extern const ComputedProvider<OwnSignKeyReader> documentManifestOwnSignKeyReaderProvider;
// Rebuilt at each change of what it is made of; fails with StateError while
// there is no document registry transport.
extern const FutureProvider<std::shared_ptr<const DocumentManifestService>> documentManifestServiceProvider;

// The cloud document the open document syncs with, none when sync was never
// enabled for it; loading while no document is open.
extern const FutureProvider<std::optional<QString>> localDocumentUidProvider;

// The open document's started sync service for the signed-in user and the
// document's held keys; stopped when rebuilt or dropped. Fails with
// StateError while the sync gate is closed, no user is signed in or the
// document has no cloud document uid, and with DocumentBindingMismatch when
// this file and this device are not bound to that document.
extern const FutureProvider<std::shared_ptr<SyncService>> devSyncServiceProvider;

// The cloud documents of the signed-in user that this device could join:
// those of the manifest not present here (the open document's and those
// whose recorded file exists). Dropped when nothing watches it; fails with
// StateError while no user is signed in.
extern const FutureProvider<std::shared_ptr<const DocumentDiscoveryResult>> documentDiscoveryProvider;

// The key versions that the last pull needed and this device does not hold.
class PullMissingKeyVersions final : public Controller<std::set<qint64>> {
 public:
  std::set<qint64> build(Ref&) override { return {}; }
  // Equal members, in whatever order, tell nobody.
  void publish(std::set<qint64> versions) { setState(std::move(versions)); }
};
extern const ControllerProvider<PullMissingKeyVersions> pullMissingKeyVersionsProvider;

// Builds the document values again: the cloud document uid, then the sync
// service. After sync is enabled for the document, after a document is
// joined or re-created from the cloud, after a save under another name,
// after a duplicate copy is detached and after the sync identity is wiped.
void refreshSyncDocumentProviders(StateContainer& container);

// Reads the document keys again for every document (the held versions, the
// current version, the current key and the key of each version), which in
// turn rebuilds the sync service. After a missing key version was fetched,
// after the account keys were restored from recovery and after document
// access was claimed.
void refreshSyncKeyProviders(StateContainer& container);

}  // namespace pv
