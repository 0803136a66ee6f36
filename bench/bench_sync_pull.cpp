// The sync pull from the loopback fake store. BM_FirstPull pulls 10,000,
// 50,000 and 100,000 transaction records of another device into an empty
// document, beside BM_RawFetchAndOpen, which fetches the same pages through
// the same transport and opens them on the pool without applying them.
// The *FromMemory pair does the same over the records served from memory,
// to 1,000,000. BM_PullMemory seals PV_BENCH_PULL_MEMORY_ROWS records
// (1,000,000) into memory, pulls them and samples every
// PV_BENCH_PULL_SAMPLE_EVERY records pulled (50,000) the resident memory,
// the bytes of the pull's packed uid tables (seen versions, written uids,
// echo marks), SQLite's own memory (the document's page cache, capped by
// its cache_size) and the heap in use. Counters: the resident memory at
// each sample; set_bytes_per_record, the tables' bytes over the records
// pulled at the last sample, and set_bytes_per_record_max, the largest
// such figure of any sample (goal: under 100 bytes); the growth per record
// from the first sample to the last of the resident memory, SQLite's
// memory and the heap in use; peak_rss_mb, the resident high-water mark of
// the pull alone (reset as it starts), rss_mb_at_end, and
// set_bytes_per_record_peak, the most the tables held at any time of the
// pull (sampled every 20 ms) over the records pulled.
//
// BM_EditsWhilePulling makes an edit of the document every 100 ms while a
// first pull of 100,000 records from memory runs, each page answered 20 ms
// after it was asked for as over a network, each edit its own transaction,
// timed from its call to its end as the application's thread sees it; the
// counters give the 50th and 95th percentile and the largest of the edits
// made while the pull fetched (before its write was queued) and of those made
// while it applied.
//
// BM_ApplyFetchedBatch times the write of a first pull of 100,000 and
// 1,000,000 records from memory: from the end of its fetch (every page
// opened and staged) to the end of the pull; fetch_ms, the fetch before it. BM_RawApplyOfTheSameRows
// applies the same opened rows one by one in one transaction (rolled back),
// timing the applies alone.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/keys/codec/sync_record_batch.h"
#include "cloud/store/firestore_rest_client.h"
#include "cloud/sync/apply_wire_row.h"
#include "cloud/sync/compact_uids.h"
#include "cloud/sync/incoming_days.h"
#include "cloud/sync/pull_counts.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/sync_service.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"

namespace {

using pv::bench::waitFor;

const QString kUser = QStringLiteral("u1");
const QString kDoc = QStringLiteral("0123456789abcdef0123456789abcdef");
const QByteArray kKey(32, '\x44');
constexpr std::uint32_t kKeyVersion = 4;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }

// The resident high-water mark, reset to the resident memory now.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The value at `share` (0 to 1) of the sorted figures.
double percentile(std::vector<double> figures, double share) {
  if (figures.empty()) return 0;
  std::sort(figures.begin(), figures.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(figures.size() - 1) + 0.5);
  return figures[std::min(at, figures.size() - 1)];
}

// The heap's bytes in use, in every arena and in mapped blocks, and the
// free bytes its arenas hold.
std::pair<double, double> heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return {static_cast<double>(info.uordblks + info.hblkhd), static_cast<double>(info.fordblks)};
}

std::shared_ptr<const pv::Clock> unowned(const pv::Clock& clock) {
  return std::shared_ptr<const pv::Clock>(std::shared_ptr<void>(), &clock);
}

QString uidOf(qint64 i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

// Calls `seen` with the size of every main-pass page it hands out.
class CountingTransport final : public pv::CloudChangeWatcher {
 public:
  CountingTransport(std::shared_ptr<const pv::CloudChangeWatcher> inner, std::function<void(std::size_t)> seen)
      : inner_(std::move(inner)), seen_(std::move(seen)) {}

  QFuture<void> writeRecords(const QString& u, const QString& d,
                             const std::vector<pv::RecordToWrite>& records) const override {
    return inner_->writeRecords(u, d, records);
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsUpdatedAfter(const QString& u, const QString& d,
                                                                         const QString& afterUid,
                                                                         std::int64_t afterMicros,
                                                                         int pageSize) const override {
    return pv::thenOn(QCoreApplication::instance(),
                      inner_->fetchRecordsUpdatedAfter(u, d, afterUid, afterMicros, pageSize),
                      [seen = seen_](std::vector<pv::SyncRecordContainer> page) {
                        if (seen) seen(page.size());
                        return page;
                      });
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsInOverlapWindow(const QString& u, const QString& d,
                                                                            const QString& afterUid,
                                                                            std::optional<std::int64_t> afterMicros,
                                                                            std::int64_t ceiling, std::int64_t floor,
                                                                            int pageSize) const override {
    return inner_->fetchRecordsInOverlapWindow(u, d, afterUid, afterMicros, ceiling, floor, pageSize);
  }
  QFuture<std::optional<std::int64_t>> fetchHighestServerMicros(const QString& u, const QString& d) const override {
    return inner_->fetchHighestServerMicros(u, d);
  }
  pv::ChangeTokenStream watchRecordsAfter(const QString& u, const QString& d, const QString& afterUid,
                                          std::int64_t afterMicros) const override {
    return inner_->watchRecordsAfter(u, d, afterUid, afterMicros);
  }

 private:
  std::shared_ptr<const pv::CloudChangeWatcher> inner_;
  std::function<void(std::size_t)> seen_;
};

// The same pages from memory: records in server-time order, each write
// stamped one microsecond after the last. The fake store reads its whole
// collection for every page, which makes a pull through it quadratic; this
// one shows what the pull itself costs as the count grows.
class MemoryRecords final : public pv::CloudChangeWatcher {
 public:
  QFuture<void> writeRecords(const QString&, const QString&,
                             const std::vector<pv::RecordToWrite>& records) const override {
    for (const pv::RecordToWrite& record : records) {
      pv::SyncRecordContainer stored = record.container;
      stored.serverUpdatedAt = ++now_;
      records_.push_back(std::move(stored));
    }
    return QtFuture::makeReadyFuture();
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsUpdatedAfter(const QString&, const QString&,
                                                                         const QString& afterUid,
                                                                         std::int64_t afterMicros,
                                                                         int pageSize) const override {
    return QtFuture::makeReadyFuture(page(after(afterUid, afterMicros), std::numeric_limits<std::int64_t>::max(),
                                          pageSize));
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsInOverlapWindow(const QString&, const QString&,
                                                                            const QString& afterUid,
                                                                            std::optional<std::int64_t> afterMicros,
                                                                            std::int64_t ceiling, std::int64_t floor,
                                                                            int pageSize) const override {
    auto from = afterMicros ? after(afterUid, *afterMicros) : after(QString(), floor - 1);
    return QtFuture::makeReadyFuture(page(from, ceiling, pageSize));
  }
  QFuture<std::optional<std::int64_t>> fetchHighestServerMicros(const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(records_.empty() ? std::optional<std::int64_t>()
                                                      : records_.back().serverUpdatedAt);
  }
  pv::ChangeTokenStream watchRecordsAfter(const QString&, const QString&, const QString&,
                                          std::int64_t) const override {
    return pv::ChangeTokenStream([](pv::MarkerHandlers) { return std::unique_ptr<pv::StreamSubscription>(); });
  }

 private:
  using Records = std::vector<pv::SyncRecordContainer>;

  // The first record strictly after (micros, uid).
  Records::const_iterator after(const QString& uid, std::int64_t micros) const {
    return std::upper_bound(records_.cbegin(), records_.cend(), std::pair(micros, uid),
                            [](const std::pair<std::int64_t, QString>& key, const pv::SyncRecordContainer& record) {
                              const std::int64_t at = *record.serverUpdatedAt;
                              return key.first < at || (key.first == at && key.second < record.recordUid);
                            });
  }
  Records page(Records::const_iterator from, std::int64_t ceiling, int pageSize) const {
    Records out;
    const int size = std::min(pageSize, kPageSize);
    for (; from != records_.cend() && static_cast<int>(out.size()) < size && *from->serverUpdatedAt <= ceiling; ++from) {
      out.push_back(*from);
    }
    return out;
  }

  mutable Records records_;
  mutable std::int64_t now_ = 1'709'251'200'000'000;
};

// Each page of `inner` answered `delayMs` after it was asked for.
class DelayedRecords final : public pv::CloudChangeWatcher {
 public:
  DelayedRecords(std::shared_ptr<const pv::CloudChangeWatcher> inner, int delayMs)
      : inner_(std::move(inner)), delayMs_(delayMs) {}

  QFuture<void> writeRecords(const QString& u, const QString& d,
                             const std::vector<pv::RecordToWrite>& records) const override {
    return inner_->writeRecords(u, d, records);
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsUpdatedAfter(const QString& u, const QString& d,
                                                                         const QString& afterUid,
                                                                         std::int64_t afterMicros,
                                                                         int pageSize) const override {
    return later(inner_->fetchRecordsUpdatedAfter(u, d, afterUid, afterMicros, pageSize));
  }
  QFuture<std::vector<pv::SyncRecordContainer>> fetchRecordsInOverlapWindow(const QString& u, const QString& d,
                                                                            const QString& afterUid,
                                                                            std::optional<std::int64_t> afterMicros,
                                                                            std::int64_t ceiling, std::int64_t floor,
                                                                            int pageSize) const override {
    return later(inner_->fetchRecordsInOverlapWindow(u, d, afterUid, afterMicros, ceiling, floor, pageSize));
  }
  QFuture<std::optional<std::int64_t>> fetchHighestServerMicros(const QString& u, const QString& d) const override {
    return later(inner_->fetchHighestServerMicros(u, d));
  }
  pv::ChangeTokenStream watchRecordsAfter(const QString& u, const QString& d, const QString& afterUid,
                                          std::int64_t afterMicros) const override {
    return inner_->watchRecordsAfter(u, d, afterUid, afterMicros);
  }

 private:
  template <class T>
  QFuture<T> later(QFuture<T> answer) const {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QTimer::singleShot(delayMs_, QCoreApplication::instance(), [promise, answer] {
      pv::whenFinished(answer, [promise](const QFuture<T>& done) { pv::future_watch_detail::settle(*promise, done); });
    });
    return promise->future();
  }

  std::shared_ptr<const pv::CloudChangeWatcher> inner_;
  int delayMs_;
};

// A receiving document with one account, and the fake store holding
// another device's records of it.
struct Cloud {
  Cloud() {
    store.setClock([this] { return serverMicros; });
    db = pv::bench::openBenchDocument(folder.filePath(QStringLiteral("pull.pvdb")), true, services);
    db->run<void>([](pv::Connection& c) {
        c.execute("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1);");
        c.execute(
            "INSERT INTO accounts (id, name, uid, updated_at, initial_balance) VALUES (1, 'Cash', 'a1', 1, '0');");
      }).waitForFinished();
  }
  ~Cloud() {
    db->close().waitForFinished();
    store.stop();
  }

  // Records first..last, sealed, 400 a commit, one server millisecond apart.
  void write(qint64 first, qint64 last) { write(first, last, *transport); }
  void write(qint64 first, qint64 last, const pv::CloudChangeWatcher& into) {
    const pv::SecretBytes key = pv::SecretBytes::copyOf(kKey);
    for (qint64 at = first; at <= last; at += 400) {
      std::vector<pv::RecordToWrite> batch;
      for (qint64 i = at; i <= std::min(last, at + 399); ++i) {
        const pv::OrderedJson row = pv::OrderedJson::parse(
            R"({"$w": 2, "date": 1711879200, "type": 0, "amount": ")" + std::to_string(i % 997) +
            R"(", "comment": "bench", "updated_at": 1711880000, "deleted_at": null, "$refs": {"account_id": "a1"}})");
        const pv::SyncRecordMeta meta{uidOf(i), kKeyVersion, 1'711'880'000'000ULL, false};
        batch.push_back(pv::RecordToWrite{
            pv::encodeSyncRecord(*sodium, key, kUser, kDoc, meta, QStringLiteral("Transaction"), row), {}});
      }
      serverMicros += 1000;
      waitFor(into.writeRecords(kUser, kDoc, batch));
    }
  }

  // Back to a document that never pulled.
  void forgetPull() {
    db->run<void>([](pv::Connection& c) {
        c.execute("DELETE FROM transactions WHERE account_id = 1;");
        c.execute("DELETE FROM settings WHERE key LIKE 'sync.%' OR key LIKE 'uidkey.%';");
        c.execute("DELETE FROM pending_changes;");
      }).waitForFinished();
  }

  std::unique_ptr<pv::SyncService> serviceOver(std::shared_ptr<const pv::CloudChangeWatcher> over) {
    return std::make_unique<pv::SyncService>(*db, std::move(over), unowned(services.clock), kUser, kDoc,
                                             pv::SecretBytes::copyOf(kKey), kKeyVersion, sodium);
  }

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
  std::shared_ptr<const pv::Sodium> sodium = pv::loadSodium();
  std::int64_t serverMicros = 1'709'251'200'000'000;
  pv::testing::FakeDocumentStore store{"loftdesk-fake"};
  std::shared_ptr<pv::FakeClock> netClock = std::make_shared<pv::FakeClock>();
  QString token = QString::fromStdString(store.tokenFor("u1"));
  std::shared_ptr<const pv::CloudChangeWatcher> transport = std::make_shared<pv::PollingRestCloudTransport>(
      pv::FirestoreRestClient(
          pv::RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk-fake"), true},
          [this] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }, netClock),
      [](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>()); },
      pv::PollingPolicy{pv::PollingPolicy::kInterval, netClock});
};

// One store per record count, filled once.
Cloud& cloudOf(qint64 records) {
  static std::map<qint64, Cloud*> clouds;
  Cloud*& cloud = clouds[records];
  if (cloud == nullptr) {
    cloud = new Cloud;
    cloud->write(1, records);
    pv::bench::beforeApplicationEnds([made = cloud] { delete made; });
  }
  return *cloud;
}

// A first pull of every record over `records`, timed alone: the service is
// made afresh outside the timing each time.
void firstPull(benchmark::State& state, Cloud& cloud, const std::shared_ptr<const pv::CloudChangeWatcher>& records) {
  qint64 pulled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cloud.forgetPull();
    std::unique_ptr<pv::SyncService> service = cloud.serviceOver(records);
    state.ResumeTiming();
    const pv::PullCounts counts = waitFor(service->pull());
    pulled += counts.applied;
    if (counts.applied != state.range(0)) state.SkipWithError("not every record was applied");
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(pulled), benchmark::Counter::kIsRate);
}

// The raw loop beside it: fetch every page after the last one's cursor and
// open its records.
void fetchAndOpen(benchmark::State& state, Cloud& cloud, const pv::CloudChangeWatcher& records) {
  qint64 opened = 0;
  for (auto _ : state) {
    QString afterUid;
    std::int64_t afterMicros = 0;
    while (true) {
      std::vector<pv::SyncRecordContainer> page =
          waitFor(records.fetchRecordsUpdatedAfter(kUser, kDoc, afterUid, afterMicros));
      if (page.empty()) break;
      const std::size_t size = page.size();
      afterUid = page.back().recordUid;
      afterMicros = *page.back().serverUpdatedAt;
      pv::SyncKeyCopies copies;
      copies.emplace(kKeyVersion, std::make_shared<pv::SecretBytes>(pv::SecretBytes::copyOf(kKey)));
      opened += static_cast<qint64>(waitFor(pv::openSyncRecordBatch(cloud.sodium, std::move(copies),
                                                                    pv::SyncOpenBatch{kUser, kDoc, std::move(page)}))
                                        .size());
      if (size < static_cast<std::size_t>(pv::CloudChangeWatcher::kPageSize)) break;
    }
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(opened), benchmark::Counter::kIsRate);
}

void BM_FirstPull(benchmark::State& state) {
  Cloud& cloud = cloudOf(state.range(0));
  firstPull(state, cloud, cloud.transport);
}
BENCHMARK(BM_FirstPull)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_RawFetchAndOpen(benchmark::State& state) {
  Cloud& cloud = cloudOf(state.range(0));
  fetchAndOpen(state, cloud, *cloud.transport);
}
BENCHMARK(BM_RawFetchAndOpen)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The first pull of the same records served from memory, and the same
// fetch-and-open loop over them.
std::shared_ptr<MemoryRecords> memoryRecordsOf(Cloud& cloud, qint64 records) {
  static std::map<qint64, std::shared_ptr<MemoryRecords>> held;
  std::shared_ptr<MemoryRecords>& memory = held[records];
  if (!memory) {
    memory = std::make_shared<MemoryRecords>();
    cloud.write(1, records, *memory);
  }
  return memory;
}

Cloud& receivingCloud() {
  static Cloud* cloud = nullptr;
  if (cloud == nullptr) {
    cloud = new Cloud;
    pv::bench::beforeApplicationEnds([made = cloud] { delete made; });
  }
  return *cloud;
}

void BM_FirstPullFromMemory(benchmark::State& state) {
  Cloud& cloud = receivingCloud();
  firstPull(state, cloud, memoryRecordsOf(cloud, state.range(0)));
}
BENCHMARK(BM_FirstPullFromMemory)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_RawFetchAndOpenFromMemory(benchmark::State& state) {
  Cloud& cloud = receivingCloud();
  const std::shared_ptr<MemoryRecords> memory = memoryRecordsOf(cloud, state.range(0));
  fetchAndOpen(state, cloud, *memory);
}
BENCHMARK(BM_RawFetchAndOpenFromMemory)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// 1,000,000 records; PV_BENCH_PULL_MEMORY_ROWS sets another count.
qint64 memoryRows() {
  const QByteArray rows = qgetenv("PV_BENCH_PULL_MEMORY_ROWS");
  return rows.isEmpty() ? 1'000'000 : rows.toLongLong();
}

qint64 sampleEvery() {
  const QByteArray every = qgetenv("PV_BENCH_PULL_SAMPLE_EVERY");
  return every.isEmpty() ? 50'000 : every.toLongLong();
}

void BM_PullMemory(benchmark::State& state) {
  const qint64 rows = memoryRows();
  const qint64 every = sampleEvery();
  Cloud cloud;
  const auto memory = std::make_shared<MemoryRecords>();
  cloud.write(1, rows, *memory);
  struct Sample {
    qint64 records = 0;
    double residentMegabytes = 0;
    double setBytes = 0;
    double sqliteBytes = 0;
    double heapBytes = 0;
    double heapFreeBytes = 0;
  };
  std::vector<Sample> samples;
  qint64 handed = 0;
  qint64 nextSample = every;
  auto counting = std::make_shared<CountingTransport>(memory, [&](std::size_t page) {
    handed += static_cast<qint64>(page);
    if (handed >= nextSample) {
      const auto [inUse, held] = heapBytes();
      samples.push_back(Sample{handed, residentMegabytes(), static_cast<double>(pv::compactUidTableBytes()),
                               static_cast<double>(sqlite3_memory_used()), inUse, held});
      nextSample += every;
    }
  });
  std::unique_ptr<pv::SyncService> service = cloud.serviceOver(counting);
  qint64 applied = 0;
  std::atomic<std::size_t> mostSetBytes{0};
  for (auto _ : state) {
    resetPeakResident();
    std::atomic<bool> pulled{false};
    // The tables' bytes also while the pull writes, where no page is handed out.
    std::thread watching([&] {
      while (!pulled) {
        mostSetBytes = std::max(mostSetBytes.load(), pv::compactUidTableBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    applied = waitFor(service->pull()).applied;
    pulled = true;
    watching.join();
  }
  if (applied != rows) state.SkipWithError("not every record was applied");
  state.counters["peak_rss_mb"] = peakResidentMegabytes();
  state.counters["rss_mb_at_end"] = residentMegabytes();
  state.counters["set_bytes_per_record_peak"] = static_cast<double>(mostSetBytes) / static_cast<double>(rows);
  double worst = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    state.counters["rss_mb_at_" + std::to_string(static_cast<qint64>(i + 1) * every)] = samples[i].residentMegabytes;
    worst = std::max(worst, samples[i].setBytes / static_cast<double>(samples[i].records));
  }
  if (!samples.empty()) {
    const Sample& last = samples.back();
    state.counters["set_bytes_per_record"] = last.setBytes / static_cast<double>(last.records);
    state.counters["set_bytes_per_record_max"] = worst;
    state.counters["set_mb_at_end"] = megabytes(last.setBytes);
    state.counters["sqlite_mb_at_end"] = megabytes(last.sqliteBytes);
  }
  if (samples.size() >= 2) {
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const double records = static_cast<double>(last.records - first.records);
    state.counters["rss_bytes_per_record"] =
        (last.residentMegabytes - first.residentMegabytes) * 1024.0 * 1024.0 / records;
    state.counters["sqlite_bytes_per_record"] = (last.sqliteBytes - first.sqliteBytes) / records;
    state.counters["heap_bytes_per_record"] = (last.heapBytes - first.heapBytes) / records;
    state.counters["heap_free_bytes_per_record"] = (last.heapFreeBytes - first.heapFreeBytes) / records;
  }
  state.counters["records"] = static_cast<double>(applied);
}
BENCHMARK(BM_PullMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_EditsWhilePulling(benchmark::State& state) {
  Cloud& cloud = receivingCloud();
  const auto memory = std::make_shared<DelayedRecords>(memoryRecordsOf(cloud, state.range(0)), 20);
  std::vector<double> fetching;
  std::vector<double> applying;
  for (auto _ : state) {
    state.PauseTiming();
    cloud.forgetPull();
    std::unique_ptr<pv::SyncService> service = cloud.serviceOver(memory);
    state.ResumeTiming();
    bool applyQueued = false;
    service->setBeforeApply([&applyQueued] { applyQueued = true; });
    int outstanding = 0;
    int made = 0;
    QTimer every;
    every.setInterval(100);
    QObject::connect(&every, &QTimer::timeout, [&] {
      QElapsedTimer since;
      since.start();
      std::vector<double>* into = applyQueued ? &applying : &fetching;
      ++outstanding;
      const QString name = QStringLiteral("Cash %1").arg(++made);
      const QFuture<void> edit = cloud.db->transaction<void>([name](pv::TransactionContext& tx) {
        pv::Statement update = tx.connection().prepare(u"UPDATE accounts SET name = ? WHERE id = 1");
        update.bind(1, name);
        update.run();
      });
      pv::whenFinished(edit, [since, into, &outstanding](const QFuture<void>&) {
        into->push_back(static_cast<double>(since.nsecsElapsed()) / 1e6);
        --outstanding;
      });
    });
    every.start();
    const pv::PullCounts counts = waitFor(service->pull());
    every.stop();
    pv::bench::turnUntil([&outstanding] { return outstanding == 0; });
    if (counts.applied != state.range(0)) state.SkipWithError("not every record was applied");
  }
  state.counters["fetching_edits"] = static_cast<double>(fetching.size());
  state.counters["fetching_p50_ms"] = percentile(fetching, 0.5);
  state.counters["fetching_p95_ms"] = percentile(fetching, 0.95);
  state.counters["fetching_max_ms"] = percentile(fetching, 1.0);
  state.counters["applying_edits"] = static_cast<double>(applying.size());
  state.counters["applying_p50_ms"] = percentile(applying, 0.5);
  state.counters["applying_p95_ms"] = percentile(applying, 0.95);
  state.counters["applying_max_ms"] = percentile(applying, 1.0);
}
BENCHMARK(BM_EditsWhilePulling)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ApplyFetchedBatch(benchmark::State& state) {
  Cloud& cloud = receivingCloud();
  const std::shared_ptr<MemoryRecords> memory = memoryRecordsOf(cloud, state.range(0));
  for (auto _ : state) {
    cloud.forgetPull();
    std::unique_ptr<pv::SyncService> service = cloud.serviceOver(memory);
    QElapsedTimer pulling;
    QElapsedTimer applying;
    qint64 fetchNanos = 0;
    service->setBeforeApply([&] {
      fetchNanos = pulling.nsecsElapsed();
      applying.start();
    });
    pulling.start();
    const pv::PullCounts counts = waitFor(service->pull());
    state.SetIterationTime(static_cast<double>(applying.nsecsElapsed()) / 1e9);
    state.counters["fetch_ms"] = static_cast<double>(fetchNanos) / 1e6;
    if (counts.applied != state.range(0)) state.SkipWithError("not every record was applied");
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyFetchedBatch)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

void BM_RawApplyOfTheSameRows(benchmark::State& state) {
  Cloud& cloud = receivingCloud();
  const std::shared_ptr<MemoryRecords> memory = memoryRecordsOf(cloud, state.range(0));
  cloud.forgetPull();
  qint64 applied = 0;
  for (auto _ : state) {
    applied = 0;
    double seconds = 0;
    (void)pv::bench::timedRolledBackRound(*cloud.db, [&](pv::TransactionContext& tx) {
      tx.connection().execute("PRAGMA defer_foreign_keys = ON");
      pv::IncomingDays days = pv::IncomingDays::load(*cloud.db, tx);
      const pv::ApplyContext context{*cloud.db, days, kDoc, {}};
      QString afterUid;
      std::int64_t afterMicros = 0;
      while (true) {
        // Served from memory: ready at once.
        std::vector<pv::SyncRecordContainer> page =
            memory->fetchRecordsUpdatedAfter(kUser, kDoc, afterUid, afterMicros, pv::CloudChangeWatcher::kPageSize)
                .result();
        if (page.empty()) break;
        afterUid = page.back().recordUid;
        afterMicros = *page.back().serverUpdatedAt;
        pv::SyncKeyCopies copies;
        copies.emplace(kKeyVersion, std::make_shared<pv::SecretBytes>(pv::SecretBytes::copyOf(kKey)));
        std::vector<pv::SyncPullRecord> opened =
            pv::openSyncRecords(*cloud.sodium, copies, pv::SyncOpenBatch{kUser, kDoc, page});
        QElapsedTimer timer;
        timer.start();
        for (std::size_t i = 0; i < opened.size(); ++i) {
          const auto& decoded = std::get<pv::SyncRecordDecoded>(opened[i].outcome);
          const pv::ApplyOutcome outcome =
              pv::applyWireRow(context, tx, page[i].deletedAt, decoded.recordType, opened[i].recordUid, decoded.row,
                               static_cast<qint64>(page[i].updatedAtMillis));
          if (outcome.stamp()) ++applied;
        }
        seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
      }
    });
    state.SetIterationTime(seconds);
  }
  if (applied != state.range(0)) state.SkipWithError("not every record was applied");
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawApplyOfTheSameRows)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
