// Opening an existing document, plain and encrypted: construction, the
// version probe, the worker's connection with its hardening and schema step,
// one settings read, and close. The document holds 1,000 settings.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include "bench/bench_services.h"
#include "core/local_day.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/client_defaults.h"

namespace {

using Services = pv::bench::BenchServices;

std::unique_ptr<pv::AppDatabase> openDocument(const QString& path, bool encrypted, Services& services) {
  return pv::bench::openBenchDocument(path, encrypted, services);
}

void openExisting(benchmark::State& state, bool encrypted) {
  QTemporaryDir folder;
  const QString path = QDir(folder.path()).filePath(QStringLiteral("bench.pvdb"));
  Services services;
  {
    auto db = openDocument(path, encrypted, services);
    db->transaction<void>([&](pv::TransactionContext& tx) {
        for (int i = 0; i < 1000; ++i) db->setSetting(tx, QStringLiteral("bench.%1").arg(i), QString::number(i));
      }).waitForFinished();
    db->close().waitForFinished();
  }
  for (auto _ : state) {
    auto db = openDocument(path, encrypted, services);
    benchmark::DoNotOptimize(db->getSetting(QStringLiteral("bench.500")).result());
    db->close().waitForFinished();
  }
}

void BM_OpenPlainDocument(benchmark::State& state) { openExisting(state, false); }
void BM_OpenEncryptedDocument(benchmark::State& state) { openExisting(state, true); }

BENCHMARK(BM_OpenPlainDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenEncryptedDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
