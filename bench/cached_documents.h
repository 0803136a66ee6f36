// The generated documents that several benchmarks share, kept between runs
// in $PV_BENCH_CACHE (a folder under the temporary one when unset) and made
// when missing. Callers that write copy the file first.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <stdexcept>

#include "bench/bench_services.h"
#include "bench/document_generator.h"

namespace pv::bench {

[[nodiscard]] inline QString benchCacheFolder() {
  QString folder = qEnvironmentVariable("PV_BENCH_CACHE");
  if (folder.isEmpty()) folder = QDir::temp().filePath(QStringLiteral("pv-bench-startup"));
  QDir().mkpath(folder);
  return folder;
}

// The cached plain document of `transactions` generated ones; a making left
// by an interrupted run is made again.
[[nodiscard]] inline QString cachedGeneratedDocument(int transactions) {
  const QString path = QDir(benchCacheFolder()).filePath(QStringLiteral("startup-%1.pvdb").arg(transactions));
  if (QFile::exists(path)) return path;
  const QString making = path + QStringLiteral(".making");
  QFile::remove(making);
  {
    BenchServices services;
    auto db = openBenchDocument(making, false, services);
    DocumentShape shape;
    shape.transactions = transactions;
    (void)generateDocument(*db, shape);
    db->close().waitForFinished();
  }
  if (!QFile::rename(making, path)) throw std::runtime_error("could not keep the generated document");
  return path;
}

// Copies the cached document of `transactions` to `path`, with the
// write-ahead log a run may have left beside it, for a benchmark that writes.
inline void copyGeneratedDocument(int transactions, const QString& path) {
  const QString cached = cachedGeneratedDocument(transactions);
  if (!QFile::copy(cached, path)) throw std::runtime_error("could not copy the generated document");
  if (QFile::exists(cached + QStringLiteral("-wal"))) {
    QFile::copy(cached + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
  }
}

}  // namespace pv::bench
