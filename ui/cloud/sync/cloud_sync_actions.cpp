#include "ui/cloud/sync/cloud_sync_actions.h"

#include <QCoreApplication>

#include <utility>

#include "app/state/state_container.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "cloud/sync/wiring/synced_join.h"
#include "app/navigation/destination_ids.h"
#include "app/state/process_state.h"
#include "ui/cloud/sync/document_access_section.h"
#include "ui/cloud/sync/document_discovery_section.h"
#include "ui/cloud/sync/manifest_continue_prompts.h"
#include "ui/cloud/sync/manifest_floor_recovery_dialog.h"
#include "ui/cloud/sync/missing_key_version_section.h"
#include "ui/cloud/recovery/recovery_code_offer_dialog.h"
#include "ui/documents/commands/dialog_file_panels.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

}  // namespace

const ComputedProvider<CloudPageSeams> cloudPageSeamsProvider(QStringLiteral("cloudPageSeamsProvider"), [](Ref& ref) {
  CloudPageSeams seams;
  // The seams live in this container and are called only while it does.
  StateContainer* const owner = &ref.container();
  // The process's file writer, so the code file's writes chain with every other.
  seams.showRecoveryCodeOffer = [owner](QWidget* over, const QString& code) {
    RecoveryCodeOfferDialog::Parts parts;
    if (const std::shared_ptr<ProcessState> process = owner->read(processStateProvider)) parts.writer = process->files;
    parts.reporter = owner->read(crashReporterProvider);
    return showRecoveryCodeOffer(over, code, std::move(parts));
  };
  seams.buildManifestContinuePrompt = [owner](const DocumentSyncEnableResult& result,
                                              std::function<void(std::int64_t)> onContinue, QWidget* parent) {
    return buildManifestContinuePrompt(result, std::move(onContinue),
                                       [owner] { (void)goToDestination(*owner, DestinationId::cloudDevices); }, parent);
  };
  seams.showManifestFloorRecoveryDialog = [owner](QWidget* over, std::optional<std::int64_t> candidateVersion,
                                                  std::int64_t priorVersion, std::function<QFuture<void>()> retry,
                                                  const QString& userUid) {
    return showManifestFloorRecoveryDialog(*owner, over, candidateVersion, priorVersion, std::move(retry), userUid);
  };
  seams.resolveSignerWords = [](StateContainer& container, const QString& signerDeviceId, const QString&) {
    return resolveSignerWords(container, signerDeviceId);
  };
  seams.buildMissingKeyVersionSection = [](StateContainer& container, const QString& documentUid,
                                           const QString& userUid, QWidget* parent) -> QWidget* {
    return new MissingKeyVersionSection(container, documentUid, userUid, parent);
  };
  seams.buildDocumentAccessSection = [](StateContainer& container, const QString& documentUid,
                                        const QString& displayName, QWidget* parent) -> QWidget* {
    return new DocumentAccessSection(container, documentUid, displayName, parent);
  };
  // The save panel over the asking window; the file that held the document
  // loses its binding.
  seams.joinSyncedDocument = [](StateContainer& container, QWidget* over, const QString& documentUid,
                                const QString& userUid) {
    auto panels = std::make_shared<DialogFilePanels>(over != nullptr ? over->window() : nullptr);
    SyncedJoinOptions options;
    options.unbindReplacedFile = true;
    return thenOn(app(), joinSyncedDocument(container, *panels, documentUid, userUid, std::move(options)),
                  [panels](const SyncedJoinOutcome& outcome) {
                    return CloudPageSeams::JoinOutcome{std::holds_alternative<SyncedJoinDone>(outcome),
                                                       syncedJoinFailureLine(outcome)};
                  });
  };
  seams.buildDocumentDiscoverySection = [](StateContainer& container, QWidget* parent) -> QWidget* {
    return new DocumentDiscoverySection(container, parent);
  };
  // This device's keychain identity goes; the document values are read anew.
  seams.wipeThisDeviceSyncIdentity = [](StateContainer& container) -> QFuture<void> {
    std::shared_ptr<const KeychainKeyValueStore> keychain = container.read(keychainKeyValueStoreProvider);
    std::weak_ptr<const void> lifetime = container.lifetime();
    StateContainer* const state = &container;
    return thenOn(app(), wipeSyncIdentity(*keychain, QStringLiteral("setUpThisDeviceAgain")),
                  [keychain, lifetime, state] {
                    if (lifetime.expired()) return;
                    refreshSyncDocumentProviders(*state);
                    refreshSyncKeyProviders(*state);
                  });
  };
  return seams;
});

}  // namespace pv
