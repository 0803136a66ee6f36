// A whole account recovery with the real Argon2id (4 passes, 512 MiB)
// against the loopback fake store, beside the three raw crypto_pwhash calls
// it cannot avoid (the account private key, anchor and cabinet escrows).
// The cloud reads and writes, the keychain and the ring activation should
// cost next to nothing beside them: goal, the recovery within 1.1x of the
// raw derivations. Each iteration starts from unspent escrows and a new
// computer with an empty keychain (set up untimed).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <string>

#include "app/platform/host_channels.h"
#include "bench/escrow_derivations.h"
#include "bench/event_loop_main.h"
#include "bench/signed_in_store.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/account_escrow_service.h"
#include "cloud/keys/services/account_recovery_flow.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/recovery_anchor_transport.h"
#include "cloud/testing/fake_device_ring.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/sodium_library.h"
#include "core/uid.h"
#include "keychain/testing/failing_secret_store.h"

namespace {

const QString kUid = QStringLiteral("u1");

std::shared_ptr<const pv::KeychainKeyValueStore> emptyKeychain() {
  return std::make_shared<const pv::KeychainKeyValueStore>(std::make_shared<pv::testing::FailingSecretStore>(),
                                                           pv::HostChannels(),
                                                           std::make_shared<pv::SyncIdentityWipeState>());
}

struct Account {
  Account() {
    const pv::bench::SignedInStore cloud = pv::bench::signedInTo(store, "u1");
    const pv::RestFirestoreAccess& access = cloud.access;
    const pv::IdTokenGetter& tokens = cloud.tokens;
    ring = pv::enrollmentRingTransportFor(access, tokens);
    escrow = pv::accountEscrowTransportFor(access, tokens);
    lanes = pv::documentDekLaneTransportFor(access, tokens);
    anchors = pv::recoveryAnchorTransportFor(access, tokens);
    others = std::make_unique<pv::testing::FakeDeviceRing>(sodium, ring, lanes, kUid);
    const pv::testing::FakeRingDevice& lost = others->make(QStringLiteral("lost-device"));
    pv::bench::waitFor(others->enter(lost, QStringLiteral("active")));
    pv::bench::waitFor(others->mintAccount(lost));
    const pv::AccountEscrowService enrolment({sodium, escrow, emptyKeychain(), nullptr});
    const pv::SecretBytes anchor = pv::SecretBytes::copyOf(QByteArray(32, '\x3a'));
    const pv::SecretBytes cabinet = pv::SecretBytes::copyOf(QByteArray(32, '\x4c'));
    code = pv::bench::waitFor(
               enrolment.ensureRecoveryCodeEnrolled(1, others->account().secretKey, cabinet, 1, anchor, 1, kUid))
               .value_or(QString());
    for (const char* collection : {"recovery_wrapped_privkey/1", "recovery_wrapped_anchor/1", "recovery_wrapped_cabinet/1"}) {
      const std::string path = std::string("sync_docs/u1/") + collection;
      escrows[path] = store.fieldsOf(path).value_or("");
    }
  }
  // The escrows unspent again.
  void reset() {
    for (const auto& [path, fields] : escrows) store.putDocument(path, fields);
  }

  pv::testing::FakeDocumentStore store;
  std::shared_ptr<const pv::Sodium> sodium = std::make_shared<const pv::Sodium>(
      std::make_shared<const pv::SodiumSecureRandom>(), std::make_shared<const pv::SodiumPasswordHash>());
  std::shared_ptr<const pv::EnrollmentRingTransport> ring;
  std::shared_ptr<const pv::AccountEscrowTransport> escrow;
  std::shared_ptr<const pv::DocumentDekLaneTransport> lanes;
  std::shared_ptr<const pv::RecoveryAnchorTransport> anchors;
  std::unique_ptr<pv::testing::FakeDeviceRing> others;
  QString code;
  std::map<std::string, std::string> escrows;
};

void BM_RawDerivationsOfARecovery(benchmark::State& state) { pv::bench::rawEscrowDerivations(state); }

void BM_AccountRecovery(benchmark::State& state) {
  Account& account = pv::bench::lastingFixture<Account>();
  for (auto _ : state) {
    state.PauseTiming();
    account.reset();
    const auto keychain = emptyKeychain();
    const QString deviceId = pv::bench::waitFor(pv::DeviceKeyStore(keychain).ensureDeviceId(kUid));
    const auto flow = pv::accountRecoveryFlowOver(account.escrow, account.anchors, nullptr, account.lanes,
                                                  account.ring, account.sodium, keychain);
    state.ResumeTiming();
    const pv::AccountRecoveryFlowResult result = pv::bench::waitFor(
        flow->run(deviceId, account.code, QStringLiteral("ThinkPad"), QString::fromLatin1(pv::kThisDesktopOs), kUid));
    if (!std::holds_alternative<pv::AccountRecoveryFlowRecovered>(result)) {
      state.SkipWithError("the recovery did not restore the keys");
      break;
    }
  }
}

BENCHMARK(BM_RawDerivationsOfARecovery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AccountRecovery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
