// 1,000 reads of one keychain entry on the Secret Service, through the
// identity's store (each read first reads the wipe marker) beside plain
// reads of the keychain: the guard costs one marker read, so the guarded
// run should take at most 2.2x the plain one. Needs the private bus and
// keyring: run through scripts/keyring_session.sh.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUuid>

#include <memory>

#include "app/platform/host_channels.h"
#include "bench/event_loop_main.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "keychain/libsecret_store.h"

namespace {

constexpr int kReads = 1000;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "bench_keychain_guard";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

struct Keychain {
  Keychain()
      : store(std::make_shared<pv::LibsecretStore>(QStringLiteral("Pennyvane Loftdesk bench ") +
                                                   QUuid::createUuid().toString(QUuid::WithoutBraces))) {
    pv::bench::waitFor(store->write(kKey, QStringLiteral("0123456789abcdef0123456789abcdef")));
  }
  ~Keychain() { pv::bench::waitFor(store->remove(kKey)); }
  static inline const QString kKey = QStringLiteral("pv_sync.device_id.bench");
  std::shared_ptr<pv::LibsecretStore> store;
};

void BM_PlainKeychainReads(benchmark::State& state) {
  (void)application();
  const Keychain keychain;
  for (auto _ : state) {
    for (int i = 0; i < kReads; ++i) (void)pv::bench::waitFor(keychain.store->read(Keychain::kKey));
  }
  state.counters["reads"] = kReads;
}

void BM_GuardedStoreReads(benchmark::State& state) {
  (void)application();
  const Keychain keychain;
  const pv::KeychainKeyValueStore store(keychain.store, pv::HostChannels(),
                                        std::make_shared<pv::SyncIdentityWipeState>());
  for (auto _ : state) {
    for (int i = 0; i < kReads; ++i) (void)pv::bench::waitFor(store.read(Keychain::kKey));
  }
  state.counters["reads"] = kReads;
}

BENCHMARK(BM_PlainKeychainReads)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GuardedStoreReads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
