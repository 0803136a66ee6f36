// Converting a plain document of 100,000 generated transactions into an
// encrypted one: the export into an SQLCipher copy, its sanity open, the
// sidecar's build and its verification, and the rename. Once with a cheap
// stand-in for Argon2id, which leaves the copy's own cost, and once with the
// four real derivations (512 MiB each) a conversion runs. file_mib is the
// document's size; peak_rss_mib the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "core/uid.h"
#include "database/database.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/encryption/document_encryption_service.h"

namespace {

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// BLAKE2b of the salt and the secret: the shape of a derivation at no cost.
class CheapHash final : public pv::PasswordHash {
 public:
  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t, std::size_t) const override {
    QByteArray input(reinterpret_cast<const char*>(salt.data()), static_cast<qsizetype>(salt.size()));
    input.append(secret);
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(input.constData()),
                       static_cast<unsigned long long>(input.size()), nullptr, 0);
  }
};

struct PlainDocument {
  PlainDocument() {
    path = QDir(folder.path()).filePath(QStringLiteral("source.pvdb"));
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(path, false, services);
    (void)pv::generateDocument(*db, pv::DocumentShape{.transactions = 100'000});
    db->close().waitForFinished();
  }
  QTemporaryDir folder;
  QString path;
};

PlainDocument& plainDocument() {
  static PlainDocument instance;
  return instance;
}

void convert(benchmark::State& state, std::shared_ptr<const pv::PasswordHash> hash) {
  const PlainDocument& source = plainDocument();
  const pv::Sodium sodium(std::make_shared<const pv::SodiumSecureRandom>(), std::move(hash));
  const pv::DocumentEncryptionService service;
  const QString target = QDir(source.folder.path()).filePath(QStringLiteral("target.pvdb"));
  const QByteArray id(16, '\x11');
  const QByteArray code(15, '\x33');
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(target);
    QFile::remove(pv::DocumentEncryptionService::pvKeysPath(target));
    QFile::copy(source.path, target);
    state.ResumeTiming();
    pv::SecretBytes key = service.convertToEncrypted(target, id, "correct horse battery staple", code, sodium);
    benchmark::DoNotOptimize(key.data());
  }
  state.counters["file_mib"] = static_cast<double>(QFileInfo(source.path).size()) / (1024.0 * 1024.0);
  state.counters["peak_rss_mib"] = peakRssMib();
}

void BM_ConvertDocument100k(benchmark::State& state) { convert(state, std::make_shared<const CheapHash>()); }
void BM_ConvertDocument100kRealDerivations(benchmark::State& state) {
  convert(state, std::make_shared<const pv::SodiumPasswordHash>());
}

BENCHMARK(BM_ConvertDocument100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ConvertDocument100kRealDerivations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
