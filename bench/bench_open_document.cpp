// Opening a large document end to end, plain and encrypted: 100,000
// transactions (with split lines and tags) and 250,000 daily prices. "Open"
// is construction, the version probe, the connection with its hardening and
// schema step, one settings read and close; "open and seed" adds the seeding
// at open with every step (dates correction, currency merge, natural-key
// survivors, uid repair);
// "scan" is the look for non-opaque uids alone on an open document.
// The documents are generated once per run, outside the timings.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <memory>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "core/local_day.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/client_defaults.h"
#include "database/migration/seeding.h"
#include "database/migration/uid_repairs.h"

namespace {

using Services = pv::bench::BenchServices;

std::unique_ptr<pv::AppDatabase> openDocument(const QString& path, bool encrypted, Services& services) {
  return pv::bench::openBenchDocument(path, encrypted, services);
}

pv::DocumentShape largeShape() {
  pv::DocumentShape shape;
  shape.transactions = 100'000;
  shape.investments = 100;
  shape.pricesPerInvestment = 2'500;
  shape.days = 2'500;
  return shape;
}

// One generated document per kind for the whole run.
class LargeDocuments {
 public:
  const QString& path(bool encrypted) {
    QString& path = encrypted ? encrypted_ : plain_;
    if (path.isEmpty()) {
      path = QDir(folder_.path())
                 .filePath(encrypted ? QStringLiteral("large-encrypted.pvdb") : QStringLiteral("large-plain.pvdb"));
      Services services;
      QElapsedTimer timer;
      timer.start();
      auto db = openDocument(path, encrypted, services);
      const pv::GeneratedDocument made = pv::generateDocument(*db, largeShape());
      db->close().waitForFinished();
      std::fprintf(stderr, "generated %s document: %lld transactions, %lld splits, %lld tags, %lld prices in %.1f s\n",
                   encrypted ? "encrypted" : "plain", static_cast<long long>(made.transactions),
                   static_cast<long long>(made.splits), static_cast<long long>(made.transactionTags),
                   static_cast<long long>(made.prices), static_cast<double>(timer.elapsed()) / 1000.0);
    }
    return path;
  }

 private:
  QTemporaryDir folder_;
  QString plain_;
  QString encrypted_;
};

LargeDocuments& largeDocuments() {
  static LargeDocuments documents;
  return documents;
}

void open(benchmark::State& state, bool encrypted, bool seed) {
  const QString path = largeDocuments().path(encrypted);
  Services services;
  for (auto _ : state) {
    auto db = openDocument(path, encrypted, services);
    benchmark::DoNotOptimize(db->getSetting(QStringLiteral("document.uid")).result());
    if (seed) pv::ensureSeeded(*db).waitForFinished();
    db->close().waitForFinished();
  }
}

// The look for non-opaque uids alone, on an open document: every table with
// a uid is read in full when none is found.
void scanForNonOpaqueUids(benchmark::State& state, bool encrypted) {
  const QString path = largeDocuments().path(encrypted);
  Services services;
  auto db = openDocument(path, encrypted, services);
  for (auto _ : state) benchmark::DoNotOptimize(pv::hasNonOpaqueUids(*db).result());
  db->close().waitForFinished();
}

void BM_OpenLargePlainDocument(benchmark::State& state) { open(state, false, false); }
void BM_OpenLargeEncryptedDocument(benchmark::State& state) { open(state, true, false); }
void BM_OpenAndSeedLargePlainDocument(benchmark::State& state) { open(state, false, true); }
void BM_OpenAndSeedLargeEncryptedDocument(benchmark::State& state) { open(state, true, true); }

void BM_ScanLargePlainDocumentForNonOpaqueUids(benchmark::State& state) { scanForNonOpaqueUids(state, false); }
void BM_ScanLargeEncryptedDocumentForNonOpaqueUids(benchmark::State& state) { scanForNonOpaqueUids(state, true); }

BENCHMARK(BM_OpenLargePlainDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenLargeEncryptedDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAndSeedLargePlainDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAndSeedLargeEncryptedDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanLargePlainDocumentForNonOpaqueUids)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanLargeEncryptedDocumentForNonOpaqueUids)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
