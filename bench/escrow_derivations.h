// The three raw crypto_pwhash calls (Argon2id, 4 passes, 512 MiB) that the
// account's recovery escrows cost, whether they are made or opened: the
// account private key, the anchor key and the cabinet key. The floor the
// escrow benchmarks are measured against.
#pragma once

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QByteArray>

namespace pv::bench {

inline void rawEscrowDerivations(benchmark::State& state) {
  if (sodium_init() < 0) state.SkipWithError("libsodium could not start");
  const QByteArray secret(32, '\x5c');
  const QByteArray salt(16, '\x01');
  unsigned char out[32];
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const int status = crypto_pwhash(out, sizeof out, secret.constData(), 32,
                                       reinterpret_cast<const unsigned char*>(salt.constData()), 4, 536870912,
                                       crypto_pwhash_ALG_ARGON2ID13);
      benchmark::DoNotOptimize(status);
      benchmark::DoNotOptimize(out);
    }
  }
}

}  // namespace pv::bench
