// The sync push over a document of generated transactions. BM_PushOfQueued
// drains 100,000 queued transactions into the loopback fake store, beside
// BM_RawWriteOfSealedRecords, which seals the same rows and writes them in
// the same batches without the engine. BM_ReadRowForPush reads every queued
// row as its wire row. BM_PerEditPushLatency times one edit until its record
// is in the fake (goal: under 100 ms at the 95th percentile). BM_DrainMemory
// drains 1,000,000 queued rows into a store that keeps nothing and reports
// the resident memory after the first batches and at the end.
// PV_BENCH_PUSH_ROWS sets the transactions of the first four (100,000).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <unistd.h>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "cloud/keys/codec/sync_record_batch.h"
#include "cloud/store/firestore_rest_client.h"
#include "cloud/sync/pending_changes_tracker.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/sync_service.h"
#include "cloud/sync/wire_row.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace {

using pv::bench::waitFor;

const QString kUser = QStringLiteral("u1");
const QString kDoc = QStringLiteral("0123456789abcdef0123456789abcdef");

std::shared_ptr<const pv::Clock> unowned(const pv::Clock& clock) {
  return std::shared_ptr<const pv::Clock>(std::shared_ptr<void>(), &clock);
}

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Accepts every write and keeps nothing.
class DiscardingTransport final : public pv::CloudChangeWatcher {
 public:
  QFuture<void> writeRecords(const QString&, const QString&, const std::vector<pv::RecordToWrite>&) const override {
    return QtFuture::makeReadyFuture();
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsUpdatedAfter(const QString&, const QString&,
                                                                         const QString&, std::int64_t,
                                                                         int) const override {
    return QtFuture::makeReadyFuture(std::vector<pv::SyncRecordContainer>{});
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsInOverlapWindow(const QString&, const QString&,
                                                                            const QString&,
                                                                            std::optional<std::int64_t>,
                                                                            std::int64_t, std::int64_t,
                                                                            int) const override {
    return QtFuture::makeReadyFuture(std::vector<pv::SyncRecordContainer>{});
  }
  QFuture<std::optional<std::int64_t>> fetchHighestServerMicros(const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(std::optional<std::int64_t>());
  }
  pv::ChangeTokenStream watchRecordsAfter(const QString&, const QString&, const QString&,
                                          std::int64_t) const override {
    return pv::ChangeTokenStream([](pv::MarkerHandlers) { return std::unique_ptr<pv::StreamSubscription>(); });
  }
};

struct Document {
  explicit Document(int transactions) {
    db = pv::bench::openBenchDocument(folder.filePath(QStringLiteral("bench.pvdb")), true, services);
    pv::DocumentShape shape;
    shape.transactions = transactions;
    shape.schedules = 0;
    shape.investments = 0;
    (void)pv::generateDocument(*db, shape);
    // Everything but the transactions counts as pushed.
    db->run<void>([](pv::Connection& c) { c.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('children.queuedOnce', '1');"); })
        .waitForFinished();
    // The generated rows count as pushed: captured, then taken off the queue.
    {
      pv::PendingChangesTracker tracker(*db, services.clock);
      waitFor(tracker.scanNow());
    }
    db->run<void>([](pv::Connection& c) { c.execute("DELETE FROM pending_changes;"); }).waitForFinished();
    service = std::make_unique<pv::SyncService>(*db, transport, unowned(services.clock), kUser, kDoc,
                                                pv::SecretBytes::copyOf(QByteArray(32, '\x42')), 2, sodium);
  }
  ~Document() {
    service.reset();
    db->close().waitForFinished();
  }

  // Queues every transaction again, stamped `stamp`.
  void requeue(qint64 stamp) {
    db->run<void>([stamp](pv::Connection& c) {
        pv::Statement queue = c.prepare(
            "INSERT OR REPLACE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) "
            "SELECT uid, 'Transaction', ?, 0 FROM transactions");
        queue.bind(1, stamp);
        queue.run();
      }).waitForFinished();
  }

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
  std::shared_ptr<const pv::Sodium> sodium = pv::loadSodium();
  pv::testing::FakeDocumentStore store{"loftdesk-fake"};
  std::shared_ptr<pv::FakeClock> netClock = std::make_shared<pv::FakeClock>();
  QString token = QString::fromStdString(store.tokenFor("u1"));
  std::shared_ptr<const pv::CloudChangeWatcher> transport = std::make_shared<pv::PollingRestCloudTransport>(
      pv::FirestoreRestClient(pv::RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk-fake"), true},
                              [this] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }, netClock),
      [](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>()); },
      pv::PollingPolicy{pv::PollingPolicy::kInterval, netClock});
  std::unique_ptr<pv::SyncService> service;
};

// 100,000 transactions; PV_BENCH_PUSH_ROWS sets another count.
int pushRows() {
  const QByteArray rows = qgetenv("PV_BENCH_PUSH_ROWS");
  return rows.isEmpty() ? 100'000 : rows.toInt();
}

struct Document100k : Document {
  Document100k() : Document(pushRows()) {}
};

void BM_PushOfQueued(benchmark::State& state) {
  Document& doc = pv::bench::lastingFixture<Document100k>();
  qint64 stamp = 2'000'000'000;
  qint64 pushed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    doc.requeue(++stamp);
    state.ResumeTiming();
    pushed += waitFor(doc.service->pushIsolatingRefused()).pushed;
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(pushed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushOfQueued)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RawWriteOfSealedRecords(benchmark::State& state) {
  Document& doc = pv::bench::lastingFixture<Document100k>();
  // The rows as the push reads them, read once outside the timing.
  std::vector<pv::SyncRowChange> rows = doc.db->transaction<std::vector<pv::SyncRowChange>>([&doc](pv::TransactionContext& tx) {
      std::vector<pv::SyncRowChange> read;
      pv::Statement uids = tx.connection().prepare("SELECT uid FROM transactions ORDER BY id");
      while (uids.step()) {
        const QString uid = uids.row().text(0);
        std::optional<pv::OrderedJson> row = pv::readRowForPush(*doc.db, tx, QStringLiteral("Transaction"), uid);
        read.push_back(pv::SyncRowChange{QStringLiteral("Transaction"), uid, std::move(*row), false, 3'000'000'000'000});
      }
      return read;
    }).result();
  qint64 written = 0;
  for (auto _ : state) {
    for (std::size_t from = 0; from < rows.size(); from += 200) {
      pv::SyncSealBatch batch{kUser, kDoc, 2, {}};
      batch.changes.assign(rows.begin() + static_cast<std::ptrdiff_t>(from),
                           rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), from + 200)));
      const std::vector<pv::SyncPushRecord> sealed = waitFor(pv::sealSyncRecordBatch(
          doc.sodium, std::make_shared<pv::SecretBytes>(pv::SecretBytes::copyOf(QByteArray(32, '\x42'))),
          std::move(batch)));
      std::vector<pv::RecordToWrite> records;
      for (const pv::SyncPushRecord& record : sealed) {
        if (const auto* container = std::get_if<pv::SyncRecordContainer>(&record.outcome)) {
          records.push_back(pv::RecordToWrite{*container, {}});
        }
      }
      waitFor(doc.transport->writeRecords(kUser, kDoc, records));
      written += static_cast<qint64>(records.size());
    }
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawWriteOfSealedRecords)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ReadRowForPush(benchmark::State& state) {
  Document& doc = pv::bench::lastingFixture<Document100k>();
  qint64 read = 0;
  for (auto _ : state) {
    read += doc.db->transaction<qint64>([&doc](pv::TransactionContext& tx) {
        qint64 rows = 0;
        pv::Statement uids = tx.connection().prepare("SELECT uid FROM transactions");
        while (uids.step()) {
          rows += pv::readRowForPush(*doc.db, tx, QStringLiteral("Transaction"), uids.row().text(0)) ? 1 : 0;
        }
        return rows;
      }).result();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadRowForPush)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PerEditPushLatency(benchmark::State& state) {
  Document& doc = pv::bench::lastingFixture<Document100k>();
  doc.db->run<void>([](pv::Connection& c) { c.execute("DELETE FROM pending_changes;"); }).waitForFinished();
  std::vector<double> millis;
  qint64 amount = 1;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    // One edit through the stamped write path, then the push that sends it.
    doc.db->transaction<void>([&doc, amount](pv::TransactionContext& tx) {
        const QDateTime stamp = doc.db->editStampFor(tx, QStringLiteral("transactions"));
        pv::Statement edit = tx.connection().prepare(
            "UPDATE transactions SET amount = ?, updated_at = ? WHERE id = 5000");
        edit.bind(1, QString::number(amount)).bind(2, stamp.toSecsSinceEpoch());
        edit.run();
        tx.connection().noteWritten(QStringLiteral("transactions"));
      }).waitForFinished();
    ++amount;
    const qint64 pushed = waitFor(doc.service->pushIsolatingRefused()).pushed;
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (pushed < 1) state.SkipWithError("the edit was not pushed");
    doc.services.clock.advance(std::chrono::seconds(1));
  }
  std::sort(millis.begin(), millis.end());
  state.counters["p95_ms"] = millis[static_cast<std::size_t>(0.95 * static_cast<double>(millis.size() - 1))];
}
BENCHMARK(BM_PerEditPushLatency)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

void BM_DrainMemory(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Document doc(rows / 100);  // a small document: the queue is what grows
  doc.service.reset();
  auto discard = std::make_shared<DiscardingTransport>();
  pv::SyncService service(*doc.db, discard, unowned(doc.services.clock), kUser, kDoc,
                          pv::SecretBytes::copyOf(QByteArray(32, '\x42')), 2, doc.sodium);
  doc.db->run<void>([rows](pv::Connection& c) {
      c.execute("BEGIN;");
      pv::Statement queue = c.prepare(
          "INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES (?, 'Tag', ?, 1)");
      for (qint64 i = 0; i < rows; ++i) {
        queue.bind(1, QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))).bind(2, 2'000'000'000 + i / 1000);
        queue.run();
        queue.reset();
      }
      c.execute("COMMIT;");
    }).waitForFinished();
  int batches = 0;
  double early = 0;
  service.setBeforeBatch([&] {
    if (++batches == 10) early = residentMegabytes();
  });
  for (auto _ : state) (void)waitFor(service.pushIsolatingRefused());
  state.counters["rss_mb_batch10"] = early;
  state.counters["rss_mb_end"] = residentMegabytes();
  state.counters["batches"] = batches;
}
BENCHMARK(BM_DrainMemory)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
