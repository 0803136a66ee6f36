// Restoring a key from its escrow blob with the real Argon2id (4 passes,
// 512 MiB), beside one raw crypto_pwhash call of the same parameters: the
// MAC check, the wrap and the guarded memory around the derivation should
// cost next to nothing, so the restore's time is within 1.05x of the raw
// call's. Each benchmark runs in a process of its own when filtered; with
// both in one process peak_rss_mib (the process's peak resident memory) is
// that of the larger, which should stay near the derivation's 512 MiB.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>

#include <QByteArray>
#include <memory>

#include "cloud/keys/escrow/key_escrow.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/uid.h"

namespace {

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

const QByteArray kCode(32, '\x5c');
const QByteArray kKey(32, '\xa7');

void BM_RawCryptoPwhash(benchmark::State& state) {
  // Picks the library's fastest Argon2id code for this processor, as the
  // wrapper does.
  if (sodium_init() < 0) state.SkipWithError("libsodium could not start");
  const QByteArray salt(16, '\x01');
  unsigned char out[32];
  for (auto _ : state) {
    const int status = crypto_pwhash(out, sizeof out, kCode.constData(), 32,
                                     reinterpret_cast<const unsigned char*>(salt.constData()), 4, 536870912,
                                     crypto_pwhash_ALG_ARGON2ID13);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out);
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}

void BM_RestoreKeyFromEscrow(benchmark::State& state) {
  const pv::Sodium sodium(std::make_shared<const pv::SodiumSecureRandom>(),
                          std::make_shared<const pv::SodiumPasswordHash>());
  const pv::SecretBytes code = pv::SecretBytes::copyOf(kCode);
  const pv::KeyEscrowBlob blob =
      pv::mintKeyEscrowBlob(sodium, pv::SecretBytes::copyOf(kKey), 1, pv::KeyEscrowPurpose::accountPrivkey, code);
  for (auto _ : state) {
    pv::KeyEscrowRestoreResult result =
        pv::restoreKeyFromEscrow(sodium, blob, pv::KeyEscrowPurpose::accountPrivkey, code);
    if (!std::holds_alternative<pv::KeyEscrowRestored>(result)) state.SkipWithError("the blob did not restore");
    benchmark::DoNotOptimize(result);
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}

BENCHMARK(BM_RawCryptoPwhash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RestoreKeyFromEscrow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
