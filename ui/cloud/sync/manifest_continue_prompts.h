// The warning boxes shown while enabling sync (or starting a document again)
// was refused because the newest document list was made by a device this
// one has not verified, or fails its signature check: each lets the user go
// on knowingly after a confirmation, with the refused version consented
// to. Also the notice naming a signer this install has not verified, and
// its words alone. UI thread only.
#pragma once

#include <QFrame>
#include <QFuture>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <functional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/keys/services/document_registry_service.h"

namespace pv {

using ManifestContinueAction = std::function<void(std::int64_t consentedHeadVersion)>;

class UnanchoredContinuePrompt final : public QFrame {
 public:
  // `openDevices` opens the Cloud Devices page.
  UnanchoredContinuePrompt(DocumentSyncEnableUnanchored refusal, ManifestContinueAction onContinue,
                           std::function<void()> openDevices, QWidget* parent = nullptr);

 private:
  DocumentSyncEnableUnanchored refusal_;
  ManifestContinueAction onContinue_;
};

class ForgedContinuePrompt final : public QFrame {
 public:
  ForgedContinuePrompt(DocumentSyncEnableForged refusal, ManifestContinueAction onContinue, QWidget* parent = nullptr);

 private:
  DocumentSyncEnableForged refusal_;
  ManifestContinueAction onContinue_;
};

// The prompt for an unanchored or forged refusal, null for every other.
[[nodiscard]] QWidget* buildManifestContinuePrompt(const DocumentSyncEnableResult& result,
                                                   ManifestContinueAction onContinue,
                                                   std::function<void()> openDevices, QWidget* parent);

// The signer's picker label among this device's active ring devices, "that
// device" when signed out, not listed or on any failure (reported under
// "devSyncSignerName"). Never fails.
[[nodiscard]] QFuture<QString> resolveSignerWords(StateContainer& container, const QString& signerDeviceId);

// The two-line notice that a newer document list is signed by a device this
// install has not verified, naming the signer once its label is known.
class SignerNotVerifiedText final : public QLabel {
 public:
  SignerNotVerifiedText(StateContainer& container, QString signerDeviceId, QWidget* parent = nullptr);

 private:
  void refresh();
  void rewatch();

  StateContainer& container_;
  QString signerDeviceId_;
  QString ringKey_;
  StateSubscription userWatch_;
  StateSubscription idWatch_;
  StateSubscription ringWatch_;
};

}  // namespace pv
