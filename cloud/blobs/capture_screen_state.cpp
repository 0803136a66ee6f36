#include "cloud/blobs/capture_screen_state.h"

#include <QCoreApplication>

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "cloud/blobs/capture_partition_state.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/owner_devices_transport.h"
#include "cloud/keys/transports/spk_grant_transport.h"
#include "cloud/store/firestore_access.h"
#include "cloud/sync/partition_records_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* app() { return QCoreApplication::instance(); }

// Length-prefixed, so that no two keys of different texts read the same.
QString keyText(std::initializer_list<QString> parts) {
  QString text;
  for (const QString& part : parts) text += QString::number(part.size()) + u':' + part;
  return text;
}
QString documentKeyText(const CaptureDocumentKey& key) { return keyText({key.documentUid, key.ownerUid}); }

const Family<QString, ControllerProvider<ReadCounter>> captureReadsProvider(
    u"captureReadsProvider"_s, [](const QString& key) { return key; },
    [](const QString&) {
      return ControllerProvider<ReadCounter>(u"captureReadsProvider"_s, [] { return std::make_unique<ReadCounter>(); });
    });

void countRead(Ref& ref, const QString& value, const QString& key) {
  (void)ref.watch(captureReadsProvider, value + u'/' + key);
}
void refreshRead(StateContainer& container, const QString& value, const QString& key) {
  container.controller(captureReadsProvider, value + u'/' + key).next();
}

IdTokenGetter freshTokenOf(Ref& ref) {
  std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
  return [auth]() -> QFuture<std::optional<QString>> {
    if (!auth) return QtFuture::makeReadyFuture(std::optional<QString>());
    return auth->freshIdToken();
  };
}
CredentialRefresh forcedTokenOf(Ref& ref) {
  std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
  return [auth]() -> QFuture<std::optional<QString>> {
    if (!auth) return QtFuture::makeReadyFuture(std::optional<QString>());
    return auth->forceFreshIdToken();
  };
}

// `future`'s outcome, with `held` kept until it has finished.
template <class T, class Held>
QFuture<T> holding(QFuture<T> future, Held held) {
  return continueOn(app(), std::move(future), [held](const QFuture<T>& done) { return done.result(); });
}

template <class T>
QFuture<T> failed(const AsyncError& error) {
  return QtFuture::makeExceptionalFuture<T>(error.error);
}

template <class Reader>
std::shared_ptr<const CloudCapturePartitionGenesisService> genesisOver(std::shared_ptr<const Sodium> sodium,
                                                                       Reader& reader) {
  AppDatabase* const database = reader.read(databaseProvider);
  if (database == nullptr) throw StateError("no document is open");
  CloudCapturePartitionGenesisService::Parts parts;
  parts.sodium = std::move(sodium);
  // The service lives for one operation; the open document outlasts it.
  parts.database = std::shared_ptr<AppDatabase>(database, [](AppDatabase*) {});
  parts.transport = reader.read(capturePartitionTransportProvider);
  parts.partitionKeys = reader.read(capturePartitionKeyStoreProvider);
  parts.accountKeys = reader.read(accountKeyStoreProvider);
  parts.anchorKeys = reader.read(anchorKeyStoreProvider);
  parts.deviceKeys = reader.read(deviceKeyStoreProvider);
  parts.binding = reader.read(documentBindingProvider);
  parts.trusted = reader.read(documentManifestTrustedDeviceRegistryProvider);
  parts.ring = reader.read(enrollmentRingTransportProvider);
  parts.keychain = reader.read(keychainKeyValueStoreProvider);
  parts.clock = std::make_shared<SystemClock>();
  return std::make_shared<const CloudCapturePartitionGenesisService>(std::move(parts));
}

QFuture<std::optional<QString>> messageFor(const CapturerCard& card, const std::optional<QString>& email,
                                           std::shared_ptr<const EnrollmentRingTransport> ring,
                                           const QString& ownerUid) {
  if (const auto* unavailable = std::get_if<CapturerCardUnavailable>(&card)) {
    const auto* failed = std::get_if<CapturePartitionPreconditionFailed>(&unavailable->result);
    return QtFuture::makeReadyFuture(std::optional<QString>(
        failed ? capturePartitionPreconditionCopy(failed->precondition) : captureStillFinishingSetupCopy()));
  }
  if (const auto* diagnosed = std::get_if<CapturerCardDiagnosed>(&card)) {
    return thenOn(app(),
                  capturePartitionDiagnosisCopy(diagnosed->diagnosis.reason, email, std::move(ring),
                                                diagnosed->diagnosis.detail, ownerUid),
                  [](const QString& words) { return std::optional<QString>(words); });
  }
  return QtFuture::makeReadyFuture(std::optional<QString>());
}

}  // namespace

const ComputedProvider<std::shared_ptr<const DeviceKeyStore>> deviceKeyStoreProvider(
    u"deviceKeyStoreProvider"_s, [](Ref& ref) -> std::shared_ptr<const DeviceKeyStore> {
      return std::make_shared<const DeviceKeyStore>(ref.watch(keychainKeyValueStoreProvider));
    });

const ComputedProvider<std::shared_ptr<const CapturePartitionTransport>> capturePartitionTransportProvider(
    u"capturePartitionTransportProvider"_s, [](Ref& ref) -> std::shared_ptr<const CapturePartitionTransport> {
      return capturePartitionTransportFor(ref.watch(firestoreAccessProvider), freshTokenOf(ref));
    });

const FutureProvider<std::shared_ptr<const JoinInviteTransport>> joinInviteTransportProvider(
    u"joinInviteTransportProvider"_s,
    [](Ref& ref) -> std::optional<QFuture<std::shared_ptr<const JoinInviteTransport>>> {
      using Transport = std::shared_ptr<const JoinInviteTransport>;
      const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
      if (const AsyncError* error = sodium.errorOrNull()) return failed<Transport>(*error);
      const std::shared_ptr<const Sodium>* library = sodium.dataOrNull();
      if (library == nullptr) return std::nullopt;
      return QtFuture::makeReadyFuture<Transport>(
          joinInviteTransportFor(ref.watch(firestoreAccessProvider), freshTokenOf(ref), *library));
    });

const ComputedProvider<std::shared_ptr<const OwnerDevicesTransport>> ownerDevicesTransportProvider(
    u"ownerDevicesTransportProvider"_s, [](Ref& ref) -> std::shared_ptr<const OwnerDevicesTransport> {
      return ownerDevicesTransportFor(ref.watch(firestoreAccessProvider), freshTokenOf(ref));
    });

const ComputedProvider<std::shared_ptr<const PartitionRecordsTransport>> partitionRecordsTransportProvider(
    u"partitionRecordsTransportProvider"_s, [](Ref& ref) -> std::shared_ptr<const PartitionRecordsTransport> {
      return partitionRecordsTransportFor(ref.watch(firestoreAccessProvider), freshTokenOf(ref),
                                          std::make_shared<SystemClock>());
    });

const ComputedProvider<std::shared_ptr<const SpkGrantTransport>> spkGrantTransportProvider(
    u"spkGrantTransportProvider"_s, [](Ref& ref) -> std::shared_ptr<const SpkGrantTransport> {
      const FirestoreAccess& access = ref.watch(firestoreAccessProvider);
      IdTokenGetter token = freshTokenOf(ref);
      return spkGrantTransportFor(forcedTokenOf(ref), token, firestoreRestClientFor(access, token), nullptr);
    });

const ComputedProvider<CapturerListReadOverride> capturerListReadOverrideProvider(
    u"capturerListReadOverrideProvider"_s, [](Ref&) { return CapturerListReadOverride(); });

const Family<CaptureDocumentKey, FutureProvider<std::optional<CapturePartitionRecord>>> capturePartitionRecordProvider(
    u"capturePartitionRecordProvider"_s, documentKeyText, [](const CaptureDocumentKey& key) {
      using Record = std::optional<CapturePartitionRecord>;
      return FutureProvider<Record>(
          u"capturePartitionRecordProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<Record>> {
            countRead(ref, u"record"_s, documentKeyText(key));
            std::shared_ptr<const CapturePartitionTransport> transport = ref.watch(capturePartitionTransportProvider);
            return holding(transport->fetchCapturePartition(key.documentUid, key.ownerUid), transport);
          },
          Lifetime::whileWatched);
    });

const Family<CapturePartitionKey, FutureProvider<std::shared_ptr<const PendingCaptureRotation>>>
    pendingCaptureRotationProvider(u"pendingCaptureRotationProvider"_s, capturePartitionKeyText,
                                   [](const CapturePartitionKey& key) {
      using Marker = std::shared_ptr<const PendingCaptureRotation>;
      return FutureProvider<Marker>(
          u"pendingCaptureRotationProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<Marker>> {
            countRead(ref, u"pendingRotation"_s, capturePartitionKeyText(key));
            std::shared_ptr<const KeychainCapturePartitionKeyStore> store = ref.watch(capturePartitionKeyStoreProvider);
            return thenOn(app(), store->readPendingRevokeRotation(key.ownerUid, key.documentUid, key.partitionId),
                          [store](const std::optional<PendingCaptureRotation>& marker) -> Marker {
                            if (!marker) return nullptr;
                            return std::make_shared<const PendingCaptureRotation>(*marker);
                          });
          },
          Lifetime::whileWatched);
    });

const Family<CapturePartitionKey, FutureProvider<QString>> joinInviteProvider(
    u"joinInviteProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      return FutureProvider<QString>(
          u"joinInviteProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<QString>> {
            countRead(ref, u"joinInvite"_s, capturePartitionKeyText(key));
            const auto& transport = ref.watch(joinInviteTransportProvider);
            if (const AsyncError* error = transport.errorOrNull()) return failed<QString>(*error);
            const std::shared_ptr<const JoinInviteTransport>* invites = transport.dataOrNull();
            if (invites == nullptr) return std::nullopt;
            return holding((*invites)->mintFreshInvite(key.documentUid, key.ownerUid, key.partitionId), *invites);
          },
          Lifetime::whileWatched);
    });

const Family<CapturePartitionKey, FutureProvider<QList<JoinRequestEntry>>> pendingJoinRequestsProvider(
    u"pendingJoinRequestsProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      using Requests = QList<JoinRequestEntry>;
      return FutureProvider<Requests>(
          u"pendingJoinRequestsProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<Requests>> {
            countRead(ref, u"joinRequests"_s, capturePartitionKeyText(key));
            const auto& transport = ref.watch(joinInviteTransportProvider);
            if (const AsyncError* error = transport.errorOrNull()) return failed<Requests>(*error);
            const std::shared_ptr<const JoinInviteTransport>* invites = transport.dataOrNull();
            if (invites == nullptr) return std::nullopt;
            std::shared_ptr<const JoinInviteTransport> held = *invites;
            return thenOn(app(), held->listJoinRequests(key.documentUid, key.ownerUid, key.partitionId),
                          [held](const JoinRequestListing& listing) { return listing.requests; });
          },
          Lifetime::whileWatched);
    });

const Family<CapturePartitionKey, FutureProvider<std::shared_ptr<const CapturerCardData>>> activeCapturersProvider(
    u"activeCapturersProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      using Data = std::shared_ptr<const CapturerCardData>;
      return FutureProvider<Data>(
          u"activeCapturersProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<Data>> {
            countRead(ref, u"activeCapturers"_s, capturePartitionKeyText(key));
            const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
            if (const AsyncError* error = sodium.errorOrNull()) return failed<Data>(*error);
            const AsyncValue<QString>& deviceId = ref.watch(enrollmentDeviceIdProvider);
            if (const AsyncError* error = deviceId.errorOrNull()) return failed<Data>(*error);
            if (sodium.dataOrNull() == nullptr || deviceId.dataOrNull() == nullptr) return std::nullopt;
            const std::shared_ptr<const Sodium> library = *sodium.dataOrNull();
            const QString device = *deviceId.dataOrNull();
            try {
              std::shared_ptr<const SpkGrantTransport> grants = ref.watch(spkGrantTransportProvider);
              const std::optional<QString> email = ref.read(currentUserEmailProvider);
              std::shared_ptr<const EnrollmentRingTransport> ring = ref.read(enrollmentRingTransportProvider);
              const CapturerListReadOverride replacement = ref.read(capturerListReadOverrideProvider);
              // A replacement reads without the open document.
              std::shared_ptr<const CloudCapturePartitionGenesisService> genesis =
                  replacement ? nullptr : captureGenesisServiceFor(library, ref);
              QFuture<CapturerListRead> read =
                  replacement ? replacement(key.ownerUid, key.documentUid, device)
                              : readCapturerList(replacement, *genesis, device, key.documentUid, key.ownerUid);
              return thenOn(app(), read, [=](const CapturerListRead& list) {
                QFuture<QList<SpkGrantEntry>> listed =
                    std::holds_alternative<CapturerListVerified>(list)
                        ? grants->listGrants(key.documentUid, key.ownerUid, key.partitionId)
                        : QtFuture::makeReadyFuture(QList<SpkGrantEntry>());
                return thenOn(app(), listed, [=](const QList<SpkGrantEntry>& entries) {
                  CapturerCard card = buildCapturerCard(list, entries, *library);
                  return thenOn(app(), messageFor(card, email, ring, key.ownerUid),
                                [card, genesis, grants](const std::optional<QString>& message) {
                                  return std::make_shared<const CapturerCardData>(CapturerCardData{card, message});
                                });
                });
              });
            } catch (...) {
              return QtFuture::makeExceptionalFuture<Data>(std::current_exception());
            }
          },
          Lifetime::whileWatched);
    });

void refreshCapturePartitionRecord(StateContainer& container, const CaptureDocumentKey& key) {
  refreshRead(container, u"record"_s, documentKeyText(key));
}
void refreshPendingCaptureRotation(StateContainer& container, const CapturePartitionKey& key) {
  refreshRead(container, u"pendingRotation"_s, capturePartitionKeyText(key));
}
void refreshJoinInvite(StateContainer& container, const CapturePartitionKey& key) {
  refreshRead(container, u"joinInvite"_s, capturePartitionKeyText(key));
}
void refreshPendingJoinRequests(StateContainer& container, const CapturePartitionKey& key) {
  refreshRead(container, u"joinRequests"_s, capturePartitionKeyText(key));
}
void refreshActiveCapturers(StateContainer& container, const CapturePartitionKey& key) {
  refreshRead(container, u"activeCapturers"_s, capturePartitionKeyText(key));
}

std::shared_ptr<const CloudCapturePartitionGenesisService> captureGenesisServiceFor(std::shared_ptr<const Sodium> sodium,
                                                                                   StateContainer& reader) {
  return genesisOver(std::move(sodium), reader);
}
std::shared_ptr<const CloudCapturePartitionGenesisService> captureGenesisServiceFor(std::shared_ptr<const Sodium> sodium,
                                                                                   Ref& reader) {
  return genesisOver(std::move(sodium), reader);
}

QFuture<CapturerListRead> readCapturerList(const CapturerListReadOverride& replacement,
                                           const CloudCapturePartitionGenesisService& genesis, const QString& deviceId,
                                           const QString& documentUid, const QString& ownerUid) {
  if (replacement) return replacement(ownerUid, documentUid, deviceId);
  return genesis.adoptAndReadVerifiedList(deviceId, documentUid, ownerUid);
}

const ComputedProvider<CapturePartitionStart> capturePartitionStartProvider(
    u"capturePartitionStartProvider"_s, [](Ref&) -> CapturePartitionStart {
      return [](StateContainer& container, const QString& documentUid, const QString& ownerUid) {
        QFuture<std::shared_ptr<const Sodium>> sodium = settledValueOf(container, sodiumProvider);
        StateContainer* const state = &container;
        std::weak_ptr<const void> lifetime = container.lifetime();
        return thenOn(app(), sodium, [=](const std::shared_ptr<const Sodium>& library) {
          if (lifetime.expired()) throw StateError("the application's state has gone");
          if (state->read(databaseProvider) == nullptr) throw StateError("no document is open");
          return thenOn(app(), settledValueOf(*state, enrollmentDeviceIdProvider), [=](const QString& deviceId) {
            if (lifetime.expired()) throw StateError("the application's state has gone");
            std::shared_ptr<const CloudCapturePartitionGenesisService> genesis =
                captureGenesisServiceFor(library, *state);
            return holding(genesis->start(deviceId, documentUid, ownerUid), genesis);
          });
        });
      };
    });

QString capturePartitionKeyText(const CapturePartitionKey& key) {
  return keyText({key.documentUid, key.ownerUid, key.partitionId});
}

}  // namespace pv
