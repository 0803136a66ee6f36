// The parts of the cloud screens that the sync section brings up or hands to
// the other tabs, as one state value so that a test can put its own in
// their place; what the section runs is CloudSyncActions of the sync flows.
// UI thread only; every future finishes there.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/flows/sync/sync_actions.h"
#include "cloud/keys/services/document_sync_enable_flow.h"

class QWidget;

namespace pv {

// The later parts, each by the name of what fills it.
struct CloudPageSeams {
  // Shows the one-time recovery code and finishes when it is closed.
  std::function<QFuture<void>(QWidget* over, const QString& code)> showRecoveryCodeOffer;
  // The consent prompt for a forged or unanchored document list; its
  // continue action is given the version consented to. Null: none.
  std::function<QWidget*(const DocumentSyncEnableResult& prompt, std::function<void(std::int64_t)> onContinue,
                         QWidget* parent)>
      buildManifestContinuePrompt;
  // The manifest floor recovery dialog: true when the retry recovered.
  std::function<QFuture<bool>(QWidget* over, std::optional<std::int64_t> candidateVersion, std::int64_t priorVersion,
                              std::function<QFuture<void>()> retry, const QString& userUid)>
      showManifestFloorRecoveryDialog;
  // The words naming the signer of a document list this device has not
  // verified.
  std::function<QFuture<QString>(StateContainer& container, const QString& signerDeviceId, const QString& userUid)>
      resolveSignerWords;
  struct JoinOutcome {
    bool done = false;
    std::optional<QString> failureLine{};
  };
  // Opens the synced document of that uid in a fresh file, unbinding the
  // replaced one.
  std::function<QFuture<JoinOutcome>(StateContainer& container, QWidget* over, const QString& documentUid,
                                     const QString& userUid)>
      joinSyncedDocument;
  // Removes this device's sync identity and refreshes what depends on it.
  std::function<QFuture<void>(StateContainer& container)> wipeThisDeviceSyncIdentity;
  // The sections below the sync controls and on the other tabs. Null: none.
  std::function<QWidget*(StateContainer& container, const QString& documentUid, const QString& userUid,
                         QWidget* parent)>
      buildMissingKeyVersionSection;
  std::function<QWidget*(StateContainer& container, const QString& documentUid, const QString& displayName,
                         QWidget* parent)>
      buildDocumentAccessSection;
  std::function<QWidget*(StateContainer& container, QWidget* parent)> buildDocumentDiscoverySection;
  std::function<QWidget*(StateContainer& container, const QString& documentUid, QWidget* parent)>
      buildCaptureSection;
};
// Over the cloud screens and their services.
extern const ComputedProvider<CloudPageSeams> cloudPageSeamsProvider;

}  // namespace pv
