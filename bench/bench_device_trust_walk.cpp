// The device trust walk of a full ring against the loopback fake store: 32
// active devices, the genesis signer and four chains of delivered devices
// below it (the longest eight deep), so that every device's delivery is
// read once: one ring listing, one root read and 32 delivery reads a walk.
// Goal: under 500 ms a walk.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <map>
#include <memory>
#include <string>

#include "bench/event_loop_main.h"
#include "bench/signed_in_store.h"
#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/services/device_trust_walker.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/store/firestore_values.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/sodium_library.h"
#include "core/json_text.h"

namespace {

using pv::FirestoreFields;

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

struct Ring {
  static constexpr int kDevices = 32;

  Ring() {
    const QString uid = QStringLiteral("u1");
    const pv::bench::SignedInStore cloud = pv::bench::signedInTo(store, "u1");
    const pv::RestFirestoreAccess& access = cloud.access;
    const pv::IdTokenGetter& tokens = cloud.tokens;
    walker = std::make_unique<pv::DeviceTrustWalker>(sodium, pv::enrollmentRingTransportFor(access, tokens),
                                                     pv::accountEscrowTransportFor(access, tokens));
    const auto put = [this](const QString& path, const FirestoreFields& fields) {
      store.putDocument("sync_docs/u1/" + path.toStdString(), pv::dumpJson(pv::encodeFields(fields)));
    };
    std::map<QString, pv::KeyPair> signKeys;
    const auto deliver = [&](const QString& target, const QString& approver, const pv::KeyPair& box) {
      const QByteArray sealed(80, 'w');
      const pv::AccountPrivkeyProvenance provenance{
          uid, target, approver, 1, accountPublicKey, box.publicKey, signKeys.at(target).publicKey, sealed};
      const QByteArray signature =
          pv::signAccountPrivkeyProvenance(*sodium, provenance, signKeys.at(approver).secretKey);
      put(QStringLiteral("wrapped_privkeys/%1/versions/1").arg(target), {{"deviceId", target},
                                                                         {"accountKeyVersion", 1},
                                                                         {"sealed", b64(sealed)},
                                                                         {"createdAt", 5},
                                                                         {"approverDeviceId", approver},
                                                                         {"provenanceSig", b64(signature)}});
    };
    for (int i = 0; i < kDevices; ++i) {
      const QString id = QStringLiteral("device-%1").arg(i, 2, 10, QLatin1Char('0'));
      const pv::KeyPair box = sodium->boxKeyPair();
      signKeys.emplace(id, sodium->signKeyPair());
      put(QStringLiteral("devices/") + id, {{"deviceId", id},
                                            {"pubkey", b64(box.publicKey)},
                                            {"signPubkey", b64(signKeys.at(id).publicKey)},
                                            {"model", "ThinkPad"},
                                            {"os", "Linux"},
                                            {"enrolledAt", 1000 + i},
                                            {"status", "active"}});
      // device-00 is the genesis signer; chains of eight hang below it.
      const QString approver =
          i == 0 ? id : QStringLiteral("device-%1").arg(i <= 4 ? 0 : i - 4, 2, 10, QLatin1Char('0'));
      deliver(id, approver, box);
    }
    const QString genesis = QStringLiteral("device-00");
    const pv::RotationAttestation attestation =
        pv::signRotationAttestation(*sodium, uid, 1, accountPublicKey, genesis, signKeys.at(genesis).secretKey);
    put(QStringLiteral("escrowPublicKey/1"), {{"escrowPublicKey", b64(accountPublicKey)},
                                              {"accountKeyVersion", 1},
                                              {"createdAt", 5},
                                              {"signerDeviceId", genesis},
                                              {"provenanceSig", b64(attestation.signature)}});
  }

  pv::testing::FakeDocumentStore store;
  std::shared_ptr<const pv::Sodium> sodium = pv::loadSodium();
  QByteArray accountPublicKey = sodium->boxKeyPair().publicKey;
  std::unique_ptr<pv::DeviceTrustWalker> walker;
};

void BM_TrustWalkOf32Devices(benchmark::State& state) {
  Ring& ring = pv::bench::lastingFixture<Ring>();
  const int before = ring.store.requests();
  for (auto _ : state) {
    const std::optional<pv::DeviceTrustReport> report = pv::bench::waitFor(
        ring.walker->walk(ring.accountPublicKey, 1, {}, QStringLiteral("this-device"), QStringLiteral("u1")));
    if (!report || report->findings.size() != Ring::kDevices ||
        report->findings.last().outcome != pv::DeviceTrustOutcome::checkedViaGenesisSigner) {
      state.SkipWithError("the walk did not explain the ring");
      break;
    }
  }
  state.counters["requests_per_walk"] =
      static_cast<double>(ring.store.requests() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TrustWalkOf32Devices)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
