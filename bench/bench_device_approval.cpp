// One device approval round trip against the loopback fake store and a
// keychain in memory: the typed-word check, the three key deliveries in one
// batch, trust, activation, then the approval manifest over a head signed
// by a verified device. Each iteration approves a new pending device (made
// outside the timing). Reports the store requests and keychain operations
// of a round trip. Goal: under 1 s a round trip.
#include <benchmark/benchmark.h>

#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <string>

#include "app/platform/host_channels.h"
#include "bench/event_loop_main.h"
#include "bench/signed_in_store.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/pairing_resume_store.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/store/firestore_values.h"
#include "cloud/testing/fake_device_ring.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/sodium_library.h"
#include "core/json_text.h"
#include "keychain/memory_secret_store.h"

namespace {

class CountingSecretStore final : public pv::MemorySecretStore {
 public:
  std::atomic<int> operations{0};
  QFuture<std::optional<QString>> read(const QString& name) override {
    ++operations;
    return MemorySecretStore::read(name);
  }
  QFuture<void> write(const QString& name, const QString& secret) override {
    ++operations;
    return MemorySecretStore::write(name, secret);
  }
  QFuture<void> remove(const QString& name) override {
    ++operations;
    return MemorySecretStore::remove(name);
  }
  QFuture<QStringList> names(const QString& prefix) override {
    ++operations;
    return MemorySecretStore::names(prefix);
  }
};

}  // namespace

namespace {

struct Approver {
  Approver() {
    const pv::bench::SignedInStore cloud = pv::bench::signedInTo(store, "u1");
    const pv::RestFirestoreAccess& access = cloud.access;
    const pv::IdTokenGetter& tokens = cloud.tokens;
    ring = pv::enrollmentRingTransportFor(access, tokens);
    escrow = pv::accountEscrowTransportFor(access, tokens);
    lanes = pv::documentDekLaneTransportFor(access, tokens);
    registryTransport = pv::documentRegistryTransportFor(access, tokens);
    others = std::make_unique<pv::testing::FakeDeviceRing>(sodium, ring, lanes, uid);
    thisDeviceId = pv::bench::waitFor(devices->ensureDeviceId(uid));
    pv::DeviceEnrollmentService::Parts parts;
    parts.sodium = sodium;
    parts.ring = ring;
    parts.escrow = escrow;
    parts.lanes = lanes;
    parts.keychain = kv;
    parts.deviceKeyStore = devices;
    parts.pairing = std::make_shared<const pv::PairingResumeStore>(kv);
    service = std::make_unique<pv::DeviceEnrollmentService>(std::move(parts));
    const std::shared_ptr<const pv::DocumentManifestService> manifests = pv::documentManifestServiceOver(
        sodium, thisDeviceId, registryTransport, kv, [devices = devices, sodium = sodium](const QString& user) {
          return thenOn(QCoreApplication::instance(), devices->readSignKeyPair(sodium, user),
                        [](const pv::SharedKeyPair& pair) {
                          return pair ? std::optional<QByteArray>(pair->publicKey) : std::nullopt;
                        });
        });
    manifestService = [manifests] { return QtFuture::makeReadyFuture(manifests); };

    const pv::testing::FakeRingDevice& genesis = others->make(QStringLiteral("genesis"));
    pv::bench::waitFor(others->enter(genesis, QStringLiteral("active")));
    pv::bench::waitFor(others->mintAccount(genesis));
    (void)pv::bench::waitFor(devices->ensureKeyPair(sodium, uid));
    (void)pv::bench::waitFor(devices->ensureSignKeyPair(sodium, uid));
    (void)pv::bench::waitFor(pv::AnchorKeyStore(kv).write(uid, pv::SecretBytes::copyOf(QByteArray(32, 'a')), 1));
    (void)pv::bench::waitFor(pv::CabinetKeyStore(kv).write(uid, pv::SecretBytes::copyOf(QByteArray(32, 'c')), 1));
    (void)pv::bench::waitFor(
        pv::TrustedDeviceRegistry(kv, sodium).trust(uid, genesis.id, genesis.sign.publicKey, pv::TrustOrigin::peerVerified));
    genesisSign = &genesis.sign;
  }

  // A new pending device and, over the manifest this device signed last, a
  // head signed by the verified genesis device.
  pv::testing::FakeRingDevice nextPending() {
    const pv::testing::FakeRingDevice& device = others->make(QStringLiteral("new-%1").arg(++made));
    pv::bench::waitFor(others->enter(device, QStringLiteral("pending")));
    ++head;
    const pv::DocumentManifest manifest = pv::signDocumentManifest(
        *sodium, {{QStringLiteral("doc-a"), 1}}, head, 0, {}, QStringLiteral("genesis"), genesisSign->secretKey, uid);
    store.putDocument("sync_docs/u1/manifest/" + std::to_string(head),
                      pv::dumpJson(pv::encodeFields(pv::documentManifestToMap(manifest))));
    ++head;  // the version the approval manifest takes
    return pv::testing::FakeRingDevice{device.id, pv::KeyPair{device.box.publicKey, {}},
                                       pv::KeyPair{device.sign.publicKey, {}}};
  }

  const QString uid = QStringLiteral("u1");
  pv::testing::FakeDocumentStore store;
  std::shared_ptr<const pv::Sodium> sodium = pv::loadSodium();
  std::shared_ptr<CountingSecretStore> keychain = std::make_shared<CountingSecretStore>();
  std::shared_ptr<const pv::KeychainKeyValueStore> kv = std::make_shared<const pv::KeychainKeyValueStore>(
      keychain, pv::HostChannels(), std::make_shared<pv::SyncIdentityWipeState>());
  std::shared_ptr<const pv::DeviceKeyStore> devices = std::make_shared<const pv::DeviceKeyStore>(kv);
  std::shared_ptr<pv::EnrollmentRingTransport> ring;
  std::shared_ptr<pv::AccountEscrowTransport> escrow;
  std::shared_ptr<pv::DocumentDekLaneTransport> lanes;
  std::shared_ptr<pv::DocumentRegistryTransport> registryTransport;
  std::unique_ptr<pv::testing::FakeDeviceRing> others;
  std::unique_ptr<pv::DeviceEnrollmentService> service;
  pv::DocumentManifestServiceGetter manifestService;
  QString thisDeviceId;
  const pv::KeyPair* genesisSign = nullptr;
  int made = 0;
  std::int64_t head = 0;
};

void BM_ApprovalRoundTrip(benchmark::State& state) {
  Approver& approver = pv::bench::lastingFixture<Approver>();
  int requests = 0;
  int keychainOperations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const pv::testing::FakeRingDevice target = approver.nextPending();
    const QString words = pv::enrollmentKeysFingerprint(*approver.sodium, target.box.publicKey, target.sign.publicKey);
    auto key = std::make_shared<pv::SecretBytes>(pv::SecretBytes::copyOf(approver.others->account().secretKey.view()));
    const int storeBefore = approver.store.requests();
    const int keychainBefore = approver.keychain->operations;
    state.ResumeTiming();
    const pv::DeviceApprovalResult result = pv::bench::waitFor(
        approver.service->approve(1, key, approver.thisDeviceId, target.id, words, approver.uid));
    const bool published =
        result == pv::DeviceApprovalResult::success &&
        pv::bench::waitFor(pv::publishManifestAfterApproval(std::make_shared<const pv::AnchorKeyStore>(approver.kv),
                                                            approver.devices, approver.manifestService,
                                                            approver.sodium, approver.uid)) ==
            pv::ApprovalManifestOutcome::published;
    state.PauseTiming();
    requests += approver.store.requests() - storeBefore;
    keychainOperations += approver.keychain->operations - keychainBefore;
    state.ResumeTiming();
    if (!published) {
      state.SkipWithError("the approval round trip did not finish");
      break;
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["requests_per_approval"] = requests / iterations;
  state.counters["keychain_ops_per_approval"] = keychainOperations / iterations;
}
BENCHMARK(BM_ApprovalRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
