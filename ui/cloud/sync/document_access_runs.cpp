// The document access card's runs: granting another device the key and
// receiving the one another device left for this computer.
#include "ui/cloud/sync/document_access_section.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <utility>
#include <variant>
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/sync/cloud_sync_words.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

namespace {

QObject* runsThread() { return QCoreApplication::instance(); }

using Devices = std::vector<DeviceEnrollmentRecord>;

const QString kUnverifiableLine =
    u"This computer can't verify your account's document list, so it can't share or receive this document's key. "
    u"Trying again won't help: open Cloud ▸ Documents to see why and what to do."_s;
const QString kNotInManifestLine =
    u"This document isn't in the account's document list yet — try again in a moment."_s;

// The line for a version that did not resolve, none for one that did.
std::optional<QString> unresolvedLine(const DekVersionResolution& resolution) {
  if (std::holds_alternative<DekVersionManifestUnverifiable>(resolution)) return kUnverifiableLine;
  if (std::holds_alternative<DekVersionDocumentNotInManifest>(resolution)) return kNotInManifestLine;
  return std::nullopt;
}

QString grantResultText(DekLaneGrantResult result, const QString& targetLabel) {
  switch (result) {
    case DekLaneGrantResult::success:
      return u"Access granted."_s;
    case DekLaneGrantResult::notHolder:
      return u"This computer doesn't hold this document's key yet. Get it first, under Get this document's key."_s;
    case DekLaneGrantResult::targetNotFound:
      return u"That device was not found."_s;
    case DekLaneGrantResult::targetNotEligible:
      return u"That device has been revoked and can no longer be granted access."_s;
    case DekLaneGrantResult::targetNotOobVerified:
      return u"This computer hasn't verified "_s + targetLabel +
             u" yet. Verify it under Cloud Devices ▸ Other devices first."_s;
    case DekLaneGrantResult::targetKeyChanged:
      return u"That device's encryption key is not the one you verified, so access was not granted. Check it on Cloud "
             u"Devices, and verify it again (Other devices ▸ Verify again…) or remove it."_s;
  }
  return u"That device was not found."_s;
}

template <class T>
QFuture<T> failedWith(const std::exception_ptr& failure) {
  return QtFuture::makeExceptionalFuture<T>(failure);
}

}  // namespace

void DocumentAccessSection::grant() {
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  const std::optional<QString> self = deviceId();
  if (state_.targetDeviceId.isEmpty() || state_.granting || !user || !self) return;
  change([](State& s) {
    s.granting = true;
    s.grantResultLine.reset();
    s.grantSucceeded = false;
    s.grantErrorLine.reset();
  });
  const Devices devices = activeDevices();
  const QString target = state_.targetDeviceId;
  const QString document = documentUid_;
  const KnownDekHoldersKey holders = holdersKey(devices);
  const QString targetLabel = signerDeviceWords(devices, target);
  const DocumentAccessActions actions = container_.read(documentAccessActionsProvider);
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  const QPointer<DocumentAccessSection> guard(this);
  struct Told {
    std::optional<QString> result;
    bool succeeded = false;
    std::optional<QString> error;
  };
  QFuture<Told> ran = continueOn(
      actions.resolveDekVersion(*state, document, *user),
      [=](const QFuture<DekVersionResolution>& resolving) -> QFuture<Told> {
        if (const std::exception_ptr failure = failureOf(resolving)) return failedWith<Told>(failure);
        const DekVersionResolution resolution = resolving.result();
        if (const std::optional<QString> line = unresolvedLine(resolution)) {
          return QtFuture::makeReadyFuture(Told{std::nullopt, false, line});
        }
        if (lifetime.expired()) return QtFuture::makeReadyFuture(Told{});
        const std::int64_t version = std::get<DekVersionResolved>(resolution).dekVersion;
        return thenOn(runsThread(), actions.grant(*state, *self, version, document, target, *user),
                      [=](DekLaneGrantResult result) {
                        if (!lifetime.expired()) refreshKnownDekHolders(*state, holders);
                        return Told{grantResultText(result, targetLabel), result == DekLaneGrantResult::success,
                                    std::nullopt};
                      });
      });
  whenFinished(ran, [guard, reporter](const QFuture<Told>& ended) {
    Told told;
    if (holdsValue(ended)) {
      told = ended.result();
    } else {
      recordCloudError(reporter, failureOf(ended), QString(), u"devDocumentGrant"_s);
      told.error = u"Couldn't grant access. Check your connection and try again."_s;
    }
    if (!guard) return;
    guard->change([&](State& s) {
      s.granting = false;
      s.grantResultLine = told.result;
      s.grantSucceeded = told.succeeded;
      s.grantErrorLine = told.error;
    });
  });
}

void DocumentAccessSection::receive() {
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  const std::optional<QString> self = deviceId();
  if (state_.sourceDeviceId.isEmpty() || state_.receiving || !user || !self) return;
  change([](State& s) {
    s.receiving = true;
    s.receiveResultLine.reset();
    s.receiveSucceeded = false;
    s.receiveErrorLine.reset();
  });
  const Devices devices = activeDevices();
  const QString source = state_.sourceDeviceId;
  const QString document = documentUid_;
  const QString sourceLabel = signerDeviceWords(devices, source);
  const QString ownLabel = thisDeviceLabel();
  const DocumentAccessActions actions = container_.read(documentAccessActionsProvider);
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  const QPointer<DocumentAccessSection> guard(this);
  struct Told {
    std::optional<QString> result;
    bool succeeded = false;
    std::optional<QString> error;
  };
  QFuture<Told> ran = continueOn(
      actions.trustedDevices(*state, *user),
      [=](const QFuture<std::map<QString, QByteArray>>& read) -> QFuture<Told> {
        if (const std::exception_ptr failure = failureOf(read)) return failedWith<Told>(failure);
        const std::map<QString, QByteArray> trusted = read.result();
        const auto found = trusted.find(source);
        // Nothing is read from the cloud for a device never verified here.
        if (found == trusted.end()) {
          return QtFuture::makeReadyFuture(Told{std::nullopt, false,
                                                u"This device has not OOB-verified "_s + sourceLabel +
                                                    u" yet — verify it on Cloud Devices first."_s});
        }
        if (lifetime.expired()) return QtFuture::makeReadyFuture(Told{});
        const QByteArray signKey = found->second;
        return continueOn(
            actions.resolveDekVersion(*state, document, *user),
            [=](const QFuture<DekVersionResolution>& resolving) -> QFuture<Told> {
              if (const std::exception_ptr failure = failureOf(resolving)) return failedWith<Told>(failure);
              const DekVersionResolution resolution = resolving.result();
              if (const std::optional<QString> line = unresolvedLine(resolution)) {
                return QtFuture::makeReadyFuture(Told{std::nullopt, false, line});
              }
              if (lifetime.expired()) return QtFuture::makeReadyFuture(Told{});
              const std::int64_t version = std::get<DekVersionResolved>(resolution).dekVersion;
              return thenOn(runsThread(), actions.claim(*state, source, version, *self, document, signKey, *user),
                            [=](bool received) {
                              if (received && !lifetime.expired()) takeUpArrivedDocumentKeys(*state);
                              if (received) {
                                return Told{u"Document key received — this device can now sync this document."_s,
                                            true, std::nullopt};
                              }
                              return Told{u"That device hasn't shared this document with this computer yet. On it, "
                                          u"open Cloud ▸ Sync ▸ Share this document and choose "_s +
                                              ownLabel + u", then try again."_s,
                                          false, std::nullopt};
                            });
            });
      });
  whenFinished(ran, [guard, reporter](const QFuture<Told>& ended) {
    Told told;
    if (holdsValue(ended)) {
      told = ended.result();
    } else {
      recordCloudError(reporter, failureOf(ended), QString(), u"devDocumentClaim"_s);
      told.error = u"Couldn't receive the document key. Check your connection and try again."_s;
    }
    if (!guard) return;
    guard->change([&](State& s) {
      s.receiving = false;
      s.receiveResultLine = told.result;
      s.receiveSucceeded = told.succeeded;
      s.receiveErrorLine = told.error;
    });
  });
}

}  // namespace pv
