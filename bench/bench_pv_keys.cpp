// The cost of a key slot at the strength every new sidecar is written with:
// one wrapping-key derivation (Argon2id, 512 MiB, four passes), which is what
// each password or recovery-code guess costs, and building a whole sidecar
// (two derivations). peak_rss_mib is the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QByteArray>

#include "documents/crypto/crypto_params.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace {

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_DeriveSlotKey(benchmark::State& state) {
  const auto sodium = pv::loadSodium();
  const pv::KdfSalt salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const QByteArray password("correct horse battery staple");
  for (auto _ : state) {
    pv::SecretBytes key = pv::deriveKeyArgon2id(*sodium, pv::CryptoParams::kCurrentVersion, password, salt);
    benchmark::DoNotOptimize(key.data());
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}
BENCHMARK(BM_DeriveSlotKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildSidecar(benchmark::State& state) {
  const auto sodium = pv::loadSodium();
  const QByteArray id(16, '\x11');
  const QByteArray key(32, '\x22');
  const QByteArray code(15, '\x33');
  for (auto _ : state) {
    QByteArray file = pv::buildPvKeysContainer(*sodium, id, key, "correct horse battery staple", code).serialize();
    benchmark::DoNotOptimize(file);
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}
BENCHMARK(BM_BuildSidecar)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
