// The first enable of sync on a fresh account with the real Argon2id (4
// passes, 512 MiB) against the loopback fake store: the genesis, the
// recovery escrows and the document's registration, beside the three raw
// crypto_pwhash calls it cannot avoid (the account private key, anchor and
// cabinet escrows). The keys, the cloud batches, the keychain and the
// document's writes should cost next to nothing beside them: goal, the
// enable within 1.1x of the raw derivations. Each iteration starts from an
// empty store, an empty keychain and a new document (set up untimed).
#include <benchmark/benchmark.h>

#include <QString>
#include <QUrl>

#include <memory>
#include <string>

#include "app/platform/host_channels.h"
#include "bench/bench_services.h"
#include "bench/escrow_derivations.h"
#include "bench/event_loop_main.h"
#include "bench/signed_in_store.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/document_sync_enable_flow.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/sodium_library.h"
#include "core/uid.h"
#include "keychain/testing/failing_secret_store.h"

namespace {

const QString kUid = QStringLiteral("u1");

struct Cloud {
  Cloud() {
    store.addCreateOnly("sync_docs/[^/]+/escrowPublicKey/.*");
    const pv::bench::SignedInStore cloud = pv::bench::signedInTo(store, "u1");
    const pv::RestFirestoreAccess& access = cloud.access;
    const pv::IdTokenGetter& tokens = cloud.tokens;
    ring = pv::enrollmentRingTransportFor(access, tokens);
    escrow = pv::accountEscrowTransportFor(access, tokens);
    lanes = pv::documentDekLaneTransportFor(access, tokens);
    registry = pv::documentRegistryTransportFor(access, tokens);
  }
  void empty() {
    for (const std::string& path : store.documentPaths()) store.removeDocument(path);
  }

  pv::testing::FakeDocumentStore store;
  std::shared_ptr<const pv::Sodium> sodium = std::make_shared<const pv::Sodium>(
      std::make_shared<const pv::SodiumSecureRandom>(), std::make_shared<const pv::SodiumPasswordHash>());
  std::shared_ptr<const pv::EnrollmentRingTransport> ring;
  std::shared_ptr<const pv::AccountEscrowTransport> escrow;
  std::shared_ptr<const pv::DocumentDekLaneTransport> lanes;
  std::shared_ptr<const pv::DocumentRegistryTransport> registry;
  pv::bench::BenchServices services;
};

void BM_RawDerivationsOfAFirstEnable(benchmark::State& state) { pv::bench::rawEscrowDerivations(state); }

void BM_FirstSyncEnable(benchmark::State& state) {
  Cloud& cloud = pv::bench::lastingFixture<Cloud>();
  for (auto _ : state) {
    state.PauseTiming();
    cloud.empty();
    QTemporaryDir folder;
    const auto keychain = std::make_shared<const pv::KeychainKeyValueStore>(
        std::make_shared<pv::testing::FailingSecretStore>(), pv::HostChannels(),
        std::make_shared<pv::SyncIdentityWipeState>());
    const QString deviceId = pv::bench::waitFor(pv::DeviceKeyStore(keychain).ensureDeviceId(kUid));
    std::unique_ptr<pv::AppDatabase> document =
        pv::AppDatabase::forFile(QDir(folder.path()).filePath(QStringLiteral("bench.pvdb")), cloud.services.get());
    (void)pv::bench::waitFor(document->getSetting(QStringLiteral("document.uid")));
    pv::DocumentSyncEnableFlowInputs inputs;
    inputs.sodium = cloud.sodium;
    inputs.deviceId = deviceId;
    inputs.database = document.get();
    inputs.escrow = cloud.escrow;
    inputs.lanes = cloud.lanes;
    inputs.registry = cloud.registry;
    inputs.ring = cloud.ring;
    inputs.keychain = keychain;
    const auto flow = pv::documentSyncEnableFlowOver(std::move(inputs));
    state.ResumeTiming();
    const pv::DocumentSyncEnableFlowResult result = pv::bench::waitFor(
        flow->run(std::nullopt, deviceId, QStringLiteral("ThinkPad"), QString::fromLatin1(pv::kThisDesktopOs), kUid));
    const auto* ran = std::get_if<pv::DocumentSyncEnableFlowRan>(&result);
    if (ran == nullptr || !std::holds_alternative<pv::DocumentSyncEnabled>(ran->result) || !ran->recoveryCode) {
      state.SkipWithError("the first enable did not register the document");
      break;
    }
    state.PauseTiming();
    pv::bench::waitFor(document->close());
    state.ResumeTiming();
  }
}

BENCHMARK(BM_RawDerivationsOfAFirstEnable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstSyncEnable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
