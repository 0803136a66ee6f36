#include "ui/cloud/devices/this_device_state.h"

#include <QCoreApplication>

#include <utility>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/sync_identity_refresh.h"
#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/wiring/sync_runs.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/devices/device_approvals.h"
#include "ui/cloud/devices/unexplained_device_state.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* deviceStateApp() { return QCoreApplication::instance(); }

// Raised to read a whole family again.
const SettableProvider<int> ownRingRecordReads(u"ownRingRecordReads"_s, 0);
const SettableProvider<int> myFingerprintReads(u"myFingerprintReads"_s, 0);
const SettableProvider<int> heldAccountKeyReads(u"heldAccountKeyReads"_s, 0);
const SettableProvider<int> escrowProbeReads(u"escrowProbeReads"_s, 0);

void bump(StateContainer& container, const SettableProvider<int>& reads) {
  container.set(reads, container.read(reads) + 1);
}

template <class T>
QFuture<T> failedWith(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

// The unwrapped inner error of a value that failed on behalf of another.
std::exception_ptr innermost(std::exception_ptr error) {
  for (int depth = 0; depth < 8 && error; ++depth) {
    try {
      std::rethrow_exception(error);
    } catch (const std::nested_exception& nested) {
      if (!nested.nested_ptr()) return error;
      error = nested.nested_ptr();
    } catch (...) {
      return error;
    }
  }
  return error;
}

}  // namespace

const ControllerProvider<IdentityWipeEpoch> identityWipeEpochProvider(
    u"identityWipeEpochProvider"_s, [] { return std::make_unique<IdentityWipeEpoch>(); });

const Family<QString, FutureProvider<std::optional<DeviceEnrollmentRecord>>> ownRingRecordProvider(
    u"ownRingRecordProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Record = std::optional<DeviceEnrollmentRecord>;
      return FutureProvider<Record>(
          u"ownRingRecordProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<Record>> {
            (void)ref.watch(ownRingRecordReads);
            const AsyncValue<QString>& id = ref.watch(enrollmentDeviceIdProvider);
            if (const AsyncError* failed = id.errorOrNull()) return failedWith<Record>(failed->error);
            if (!id.hasData()) return std::nullopt;
            const QString deviceId = id.value();
            return overEnrollment<Record>(ref, [&](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
              return thenOn(deviceStateApp(), kept->ring().fetchDevice(deviceId, userUid),
                            [kept](const Record& record) { return record; });
            });
          },
          Lifetime::whileWatched);
    });

const Family<QString, FutureProvider<QString>> myFingerprintProvider(
    u"myFingerprintProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      return FutureProvider<QString>(
          u"myFingerprintProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<QString>> {
            (void)ref.watch(myFingerprintReads);
            return overEnrollment<QString>(ref, [&](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
              return thenOn(deviceStateApp(), kept->myFingerprint(userUid),
                            [kept](const QString& words) { return words; });
            });
          },
          Lifetime::whileWatched);
    });

const Family<QString, FutureProvider<std::optional<HeldAccountKey>>> heldAccountKeyProvider(
    u"heldAccountKeyProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Held = std::optional<HeldAccountKey>;
      return FutureProvider<Held>(
          u"heldAccountKeyProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<Held>> {
            (void)ref.watch(heldAccountKeyReads);
            const std::shared_ptr<const AccountKeyStore> store = ref.watch(accountKeyStoreProvider);
            return overEnrollment<Held>(ref, [&](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
              // The record, secret key and all, goes as this step returns.
              return thenOn(deviceStateApp(), store->read(userUid),
                            [kept, store](const SharedAccountKeyRecord& record) -> Held {
                              if (record == nullptr) return std::nullopt;
                              return HeldAccountKey{record->accountKeyVersion,
                                                    kept->accountEscrowFingerprint(record->publicKey,
                                                                                   record->accountKeyVersion)};
                            });
            });
          },
          Lifetime::whileWatched);
    });

const Family<QString, FutureProvider<std::optional<ServedEscrowProbe>>> accountEscrowFingerprintProvider(
    u"accountEscrowFingerprintProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Probe = std::optional<ServedEscrowProbe>;
      return FutureProvider<Probe>(
          u"accountEscrowFingerprintProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<Probe>> {
            (void)ref.watch(escrowProbeReads);
            const std::shared_ptr<const AccountEscrowTransport> escrow = ref.watch(accountEscrowTransportProvider);
            if (escrow == nullptr) {
              return failedWith<Probe>(std::make_exception_ptr(StateError("no account escrow transport")));
            }
            return overEnrollment<Probe>(ref, [&](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
              return thenOn(deviceStateApp(), escrow->probeNewestEscrowPublicKey(userUid),
                            [kept, escrow](const std::optional<AccountEscrowPublicKeyWire>& wire) -> Probe {
                              if (!wire) return std::nullopt;
                              ServedEscrowProbe probe;
                              probe.fingerprint =
                                  kept->accountEscrowFingerprint(wire->escrowPublicKey, wire->accountKeyVersion);
                              probe.accountKeyVersion = wire->accountKeyVersion;
                              probe.slotMatchesVersion =
                                  !wire->idVersion || *wire->idVersion == wire->accountKeyVersion;
                              return probe;
                            });
            });
          },
          Lifetime::whileWatched);
    });

const Family<QString, FutureProvider<RemoveDeviceEligibility>> removeDeviceEligibilityProvider(
    u"removeDeviceEligibilityProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      return FutureProvider<RemoveDeviceEligibility>(
          u"removeDeviceEligibilityProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<RemoveDeviceEligibility>> {
            (void)ref.watch(heldAccountKeyReads);
            const std::shared_ptr<const AccountKeyStore> accounts = ref.watch(accountKeyStoreProvider);
            const std::shared_ptr<const AnchorKeyStore> anchors = ref.watch(anchorKeyStoreProvider);
            QObject* const app = deviceStateApp();
            auto anchored = [app, anchors, userUid] {
              return thenOn(app, resolveHeldAnchorKey(*anchors, userUid), [anchors](const SharedAnchorKey& key) {
                // The copy is released as this step returns.
                if (key == nullptr) {
                  return RemoveDeviceEligibility{
                      false, u"This device does not hold the account anchor key needed to remove another device."_s};
                }
                return RemoveDeviceEligibility{true, std::nullopt};
              });
            };
            return thenOn(app, accounts->wasObtainedViaRecovery(userUid), [=](bool recovered) {
              return thenOn(app, accounts->wasReAnchored(userUid), [=](bool reAnchored) {
                if (recovered && !reAnchored) {
                  return QtFuture::makeReadyFuture(RemoveDeviceEligibility{
                      false, u"This device obtained its account key by recovery and has not yet re-anchored."_s});
                }
                return anchored();
              });
            });
          },
          Lifetime::whileWatched);
    });

const ComputedProvider<std::shared_ptr<Clock>> cloudDevicesClockProvider(
    u"cloudDevicesClockProvider"_s, [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

void refreshOwnRingRecord(StateContainer& container) { bump(container, ownRingRecordReads); }
void refreshMyFingerprint(StateContainer& container) { bump(container, myFingerprintReads); }
void refreshAccountEscrowFingerprint(StateContainer& container) { bump(container, escrowProbeReads); }
void refreshHeldAccountKey(StateContainer& container) { bump(container, heldAccountKeyReads); }

void refreshRingDeviceLists(StateContainer& container, const QString& userUid) {
  // The listing serves the whole ring, the pending and the other active devices.
  refreshRingDevices(container, userUid);
  refreshOwnRingRecord(container);
}

QFuture<void> wipeThisDeviceSyncIdentity(StateContainer& container) {
  std::shared_ptr<const KeychainKeyValueStore> keychain = container.read(keychainKeyValueStoreProvider);
  std::weak_ptr<const void> lifetime = container.lifetime();
  StateContainer* const state = &container;
  QFuture<void> wiped;
  try {
    wiped = wipeSyncIdentity(*keychain, QString::fromLatin1(kWipeReasonUserRequested), true);
  } catch (...) {
    return failedWith<void>(std::current_exception());
  }
  return thenOn(deviceStateApp(), wiped, [keychain, lifetime, state] {
    if (lifetime.expired()) return;
    StateContainer& c = *state;
    refreshSyncIdentityValues(c);
    refreshHeldAccountKey(c);
    c.controller(liveSyncGenerationProvider).restart();
    refreshMyFingerprint(c);
    refreshOwnRingRecord(c);
    refreshAccountEscrowFingerprint(c);
    if (const std::optional<QString> uid = c.read(currentUserUidProvider)) {
      refreshRingDevices(c, *uid);
      refreshTrustedDeviceIds(c, *uid);
      refreshDeviceTrustReport(c, *uid);
      refreshDocumentsFloor(c, *uid);
    }
    refreshSyncDocumentProviders(c);
    c.controller(identityWipeEpochProvider).increment();
  });
}

const char* toText(ThisDeviceCardState state) {
  switch (state) {
    case ThisDeviceCardState::loading:
      return "loading";
    case ThisDeviceCardState::statusFailed:
      return "statusFailed";
    case ThisDeviceCardState::notSetUp:
      return "notSetUp";
    case ThisDeviceCardState::waiting:
      return "waiting";
    case ThisDeviceCardState::finish:
      return "finish";
    case ThisDeviceCardState::setUp:
      return "setUp";
    case ThisDeviceCardState::removed:
      return "removed";
    case ThisDeviceCardState::unknown:
      return "unknown";
  }
  return "unknown";
}

ClaimStatus claimStatusFor(const std::optional<DeviceEnrollmentRecord>& record) {
  if (!record) return ClaimStatus::notApproved;
  if (record->status == "active"_L1) return ClaimStatus::claimed;
  if (record->status == "pending"_L1) return ClaimStatus::notApproved;
  if (record->status == "revoked"_L1) return ClaimStatus::removed;
  return ClaimStatus::unknown;
}

ThisDeviceCardState thisDeviceCardStateFor(const ThisDeviceCardFields& fields, HeldKeyRead held) {
  using S = ThisDeviceCardState;
  if (fields.loadingStatus) return S::loading;
  if (!fields.enrolled) return fields.statusFailed ? S::statusFailed : S::notSetUp;
  switch (fields.claimStatus) {
    case ClaimStatus::notApproved:
      return S::waiting;
    case ClaimStatus::removed:
      return S::removed;
    case ClaimStatus::unknown:
      return S::unknown;
    case ClaimStatus::claimed:
      break;
  }
  switch (held) {
    case HeldKeyRead::held:
      return S::setUp;
    case HeldKeyRead::none:
    case HeldKeyRead::failed:
      return S::finish;
    case HeldKeyRead::loading:
      break;
  }
  return S::loading;
}

ThisDeviceEscrowView thisDeviceEscrowView(const std::optional<QString>& heldFingerprint, bool heldLoaded,
                                          std::optional<std::int64_t> heldVersion, bool servedSlotMatchesVersion,
                                          const std::optional<QString>& servedFingerprint,
                                          std::optional<std::int64_t> servedVersion) {
  ThisDeviceEscrowView view;
  if (!heldLoaded) return view;
  if (!heldFingerprint) {
    view.code = servedFingerprint;
    return view;
  }
  view.mismatch =
      servedFingerprint.has_value() && (*servedFingerprint != *heldFingerprint || !servedSlotMatchesVersion);
  view.versionAlarm = view.mismatch && (!servedSlotMatchesVersion ||
                                        (heldVersion.has_value() && servedVersion.has_value() &&
                                         *heldVersion != *servedVersion));
  if (!view.mismatch) view.code = heldFingerprint;
  view.codeIsHeld = true;
  view.heldFingerprint = heldFingerprint;
  return view;
}

QString thisDeviceQrData(bool approverForm, const std::optional<QString>& deviceId,
                         const std::optional<QString>& escrowFingerprint,
                         const std::optional<DocumentsFloorDisplayState>& floor, const QString& words) {
  if (!approverForm || !deviceId) return u"pennyvane-fp-v1:"_s + words;
  std::optional<std::int64_t> floorVersion;
  if (floor) {
    if (const auto* recorded = std::get_if<DocumentsFloorRecorded>(&*floor)) floorVersion = recorded->manifestVersion;
  }
  return encodeDeviceEnrollmentQr(*deviceId, escrowFingerprint, floorVersion, words);
}

QString escrowVersionAlarmHeadline(const QString& deviceName) {
  return u"Your sync setup was changed by a device your "_s + deviceName + u" doesn't trust."_s;
}

QString escrowVersionAlarmBody(const QString& deviceName) {
  return u"Your "_s + deviceName +
         u" ignored the change and keeps the setup it had. If you didn't do this, someone may have your password — "
         u"change it."_s;
}

QString thisDeviceCardErrorFor(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(innermost(error));
  } catch (const SyncIdentityWipeIncompleteException&) {
    return u"This computer didn't finish resetting its cloud setup, so sync can't run here. Reset this computer's "
           u"cloud setup again to fix it."_s;
  } catch (...) {
  }
  return classifyFault(error).message();
}

QString removalDeviceLabel(const DeviceEnrollmentRecord& record) {
  const QString suffix = u" (…"_s + shortRingDeviceId(record.deviceId) + u")"_s;
  if (!record.model.isEmpty() || !record.os.isEmpty()) {
    if (!ringDeviceDisplayName(QString(), record.name).isEmpty()) {
      return ringDevicePickerLabel(record.deviceId, record.model, record.name);
    }
    return ringDeviceTitle(record.model, std::nullopt, record.os) + suffix;
  }
  const std::optional<QString> typed = record.name ? ringDeviceNameFromInput(*record.name) : std::nullopt;
  return (typed ? *typed : u"A device"_s) + suffix;
}

}  // namespace pv
