// Removing the archived first half of the generated documents of 10,000,
// 100,000 and 1,000,000 transactions: the stamped soft deletes in chunks, the
// initial balances moved through the account update and the balance check of
// every touched account before and after, in one transaction. Beside it, a
// raw SQLite program over another copy of the same file doing the same work
// with hand-written statements: the same rows chosen, the same exact sums
// of the touched accounts before and after, the same soft deletes in chunks
// of 500 and initial-balance updates; "ratio" is the removal's time over the
// raw program's. Each iteration starts, untimed, from fresh copies and the
// archived set an archive of the document would hold.
//
// Documents are generated once into $PV_BENCH_CACHE (default: a folder in the
// system's temporary folder) and reused; 1,000,000 takes a few minutes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "documents/archive/archive_removal.h"

namespace {

QString generatedDocument(int transactions) { return pv::bench::cachedGeneratedDocument(transactions); }

// The middle of the generated documents' days.
QDate cutOffOfGenerated() {
  const pv::DocumentShape shape;
  return shape.firstDay.addDays(shape.days / 2);
}

void freshCopy(const QString& from, const QString& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(to + QString::fromLatin1(suffix));
  if (!QFile::copy(from, to)) throw std::runtime_error("could not copy the generated document");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- the raw program ---------------------------------------------------

class Raw {
 public:
  explicit Raw(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("could not open the copy");
    }
    // As the documents' own connections are set up.
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA cache_size = -65536");
  }
  ~Raw() { sqlite3_close(handle_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void exec(const char* sql) {
    if (sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(handle_));
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(handle_));
    }
    return statement;
  }

 private:
  sqlite3* handle_ = nullptr;
};

pv::Decimal decimalAt(sqlite3_stmt* statement, int column) {
  return pv::DecimalConverter::fromSql(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                                        static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
}

std::string inList(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

// One row's effect on an account, as the register counts it.
struct Effect {
  qint64 account = 0;
  qint64 transferAccount = -1;  // -1: none
  qint64 type = 0;
  pv::Decimal amount;
  std::optional<pv::Decimal> transferAmount;
  qint64 date = 0;  // stored
};

void addNet(std::map<qint64, pv::Decimal>& sums, const Effect& row, qint64 account) {
  const bool transfer = row.type == 3;
  if (row.account == account) {
    sums[account] += (transfer || row.type != 1) ? -row.amount.abs() : row.amount.abs();
  } else if (transfer && row.transferAccount == account) {
    sums[account] += row.transferAmount.value_or(row.amount).abs();
  }
}

void addEffect(std::map<qint64, pv::Decimal>& sums, const std::set<qint64>& touched, const Effect& row) {
  if (touched.contains(row.account)) addNet(sums, row, row.account);
  if (row.transferAccount != row.account && touched.contains(row.transferAccount)) addNet(sums, row, row.transferAccount);
}

struct RawBalances {
  std::map<qint64, pv::Decimal> end;
  std::map<qint64, pv::Decimal> total;
};

// The touched accounts' balances at the end of the cut-off day and overall,
// in one pass over the live transactions and one over the split transfers.
RawBalances rawBalances(Raw& raw, const std::set<qint64>& touched, qint64 endBound) {
  RawBalances balances;
  sqlite3_stmt* accounts = raw.prepare("SELECT id, initial_balance FROM accounts");
  while (sqlite3_step(accounts) == SQLITE_ROW) {
    const qint64 id = sqlite3_column_int64(accounts, 0);
    if (!touched.contains(id)) continue;
    balances.end[id] = decimalAt(accounts, 1);
    balances.total[id] = decimalAt(accounts, 1);
  }
  sqlite3_finalize(accounts);
  sqlite3_stmt* rows = raw.prepare(
      "SELECT account_id, date, type, amount, transfer_account_id, transfer_amount FROM transactions "
      "WHERE deleted_at IS NULL");
  Effect row;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    row.account = sqlite3_column_int64(rows, 0);
    row.date = sqlite3_column_int64(rows, 1);
    row.type = sqlite3_column_int64(rows, 2);
    row.amount = decimalAt(rows, 3);
    row.transferAccount = sqlite3_column_type(rows, 4) == SQLITE_NULL ? -1 : sqlite3_column_int64(rows, 4);
    row.transferAmount = sqlite3_column_type(rows, 5) == SQLITE_NULL ? std::nullopt
                                                                     : std::optional<pv::Decimal>(decimalAt(rows, 5));
    if (row.date < endBound) addEffect(balances.end, touched, row);
    addEffect(balances.total, touched, row);
  }
  sqlite3_finalize(rows);
  sqlite3_stmt* lines = raw.prepare(
      "SELECT s.transfer_account_id, s.amount, t.date FROM transaction_splits s JOIN transactions t ON t.id = "
      "s.transaction_id WHERE t.deleted_at IS NULL AND s.transfer_account_id IS NOT NULL AND t.account_id <> "
      "s.transfer_account_id");
  while (sqlite3_step(lines) == SQLITE_ROW) {
    const qint64 account = sqlite3_column_int64(lines, 0);
    if (!touched.contains(account)) continue;
    const pv::Decimal amount = decimalAt(lines, 1).abs();
    if (sqlite3_column_int64(lines, 2) < endBound) balances.end[account] += amount;
    balances.total[account] += amount;
  }
  sqlite3_finalize(lines);
  return balances;
}

int rawRemove(Raw& raw, QDate cutOff, const pv::ArchivedSet& archived) {
  const qint64 bound = pv::CalendarDayConverter::bound(cutOff);
  const qint64 endBound = pv::CalendarDayConverter::bound(cutOff.addDays(1));
  raw.exec("BEGIN IMMEDIATE");
  std::unordered_set<qint64> tradeCash;
  sqlite3_stmt* trades = raw.prepare(
      "SELECT linked_transaction_id FROM investment_transactions WHERE deleted_at IS NULL AND "
      "linked_transaction_id IS NOT NULL");
  while (sqlite3_step(trades) == SQLITE_ROW) tradeCash.insert(sqlite3_column_int64(trades, 0));
  sqlite3_finalize(trades);

  std::vector<qint64> ids;
  std::vector<Effect> removed;
  std::set<qint64> touched;
  sqlite3_stmt* live = raw.prepare(
      "SELECT id, uid, updated_at, account_id, date, type, amount, transfer_account_id, transfer_amount "
      "FROM transactions WHERE deleted_at IS NULL AND date <= ? ORDER BY id");
  sqlite3_bind_int64(live, 1, bound);
  while (sqlite3_step(live) == SQLITE_ROW) {
    const qint64 id = sqlite3_column_int64(live, 0);
    if (tradeCash.contains(id)) continue;
    const auto record = archived.records.find(id);
    if (record == archived.records.end()) continue;
    const char* uid = reinterpret_cast<const char*>(sqlite3_column_text(live, 1));
    if (!record->second.uid || uid == nullptr || record->second.uid->toUtf8() != uid) continue;
    if (!record->second.updatedAt ||
        record->second.updatedAt->toSecsSinceEpoch() != sqlite3_column_int64(live, 2)) {
      continue;
    }
    Effect row;
    row.account = sqlite3_column_int64(live, 3);
    row.date = sqlite3_column_int64(live, 4);
    row.type = sqlite3_column_int64(live, 5);
    row.amount = decimalAt(live, 6);
    row.transferAccount = sqlite3_column_type(live, 7) == SQLITE_NULL ? -1 : sqlite3_column_int64(live, 7);
    if (sqlite3_column_type(live, 8) != SQLITE_NULL) row.transferAmount = decimalAt(live, 8);
    touched.insert(row.account);
    if (row.transferAccount >= 0) touched.insert(row.transferAccount);
    ids.push_back(id);
    removed.push_back(row);
  }
  sqlite3_finalize(live);

  // The split transfers of the removed rows, 500 parents at a time.
  struct Line {
    qint64 account;
    pv::Decimal amount;
  };
  std::vector<Line> lines;
  for (std::size_t from = 0; from < ids.size(); from += 500) {
    const std::size_t count = std::min<std::size_t>(500, ids.size() - from);
    sqlite3_stmt* select = raw.prepare(
        "SELECT s.transfer_account_id, s.amount FROM transaction_splits s JOIN transactions t ON t.id = "
        "s.transaction_id WHERE s.transfer_account_id IS NOT NULL AND t.account_id <> s.transfer_account_id AND "
        "s.transaction_id IN (" + inList(count) + ")");
    for (std::size_t i = 0; i < count; ++i) sqlite3_bind_int64(select, static_cast<int>(i) + 1, ids[from + i]);
    while (sqlite3_step(select) == SQLITE_ROW) {
      lines.push_back(Line{sqlite3_column_int64(select, 0), decimalAt(select, 1)});
      touched.insert(lines.back().account);
    }
    sqlite3_finalize(select);
  }

  const RawBalances before = rawBalances(raw, touched, endBound);
  std::map<qint64, pv::Decimal> amounts;
  for (const Effect& row : removed) addEffect(amounts, touched, row);
  for (const Line& line : lines) amounts[line.account] += line.amount.abs();

  const qint64 stamp = QDateTime::currentSecsSinceEpoch();
  for (std::size_t from = 0; from < ids.size(); from += 500) {
    const std::size_t count = std::min<std::size_t>(500, ids.size() - from);
    // The stamp rule reads the rows' own stamps first.
    sqlite3_stmt* stamps =
        raw.prepare("SELECT max(updated_at) FROM transactions WHERE id IN (" + inList(count) + ")");
    sqlite3_stmt* update = raw.prepare("UPDATE transactions SET deleted_at = ? WHERE deleted_at IS NULL AND id IN (" +
                                       inList(count) + ")");
    sqlite3_bind_int64(update, 1, stamp);
    for (std::size_t i = 0; i < count; ++i) {
      sqlite3_bind_int64(stamps, static_cast<int>(i) + 1, ids[from + i]);
      sqlite3_bind_int64(update, static_cast<int>(i) + 2, ids[from + i]);
    }
    while (sqlite3_step(stamps) == SQLITE_ROW) {
    }
    sqlite3_step(update);
    sqlite3_finalize(stamps);
    sqlite3_finalize(update);
  }
  for (const auto& [account, amount] : amounts) {
    if (amount.isZero()) continue;
    sqlite3_stmt* select = raw.prepare("SELECT initial_balance FROM accounts WHERE id = ?");
    sqlite3_bind_int64(select, 1, account);
    if (sqlite3_step(select) != SQLITE_ROW) {
      sqlite3_finalize(select);
      continue;
    }
    const QByteArray balance = pv::DecimalConverter::toSql(decimalAt(select, 0) + amount).toUtf8();
    sqlite3_finalize(select);
    sqlite3_stmt* update = raw.prepare("UPDATE accounts SET initial_balance = ?, updated_at = ? WHERE id = ?");
    sqlite3_bind_text(update, 1, balance.constData(), static_cast<int>(balance.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, stamp);
    sqlite3_bind_int64(update, 3, account);
    sqlite3_step(update);
    sqlite3_finalize(update);
  }
  const RawBalances after = rawBalances(raw, touched, endBound);
  if (after.end != before.end || after.total != before.total) {
    raw.exec("ROLLBACK");
    throw std::runtime_error("a balance changed");
  }
  raw.exec("COMMIT");
  return static_cast<int>(ids.size());
}

// ---- the two side by side ---------------------------------------------

class Fixture {
 public:
  explicit Fixture(int transactions)
      : pristine_(generatedDocument(transactions)),
        work_(QDir(folder_.path()).filePath(QStringLiteral("Work.pvdb"))),
        raw_(QDir(folder_.path()).filePath(QStringLiteral("Raw.pvdb"))),
        cutOff_(cutOffOfGenerated()) {}
  ~Fixture() { closeWork(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // A fresh copy and the set an archive of it up to the cut-off holds.
  void prepare() {
    closeWork();
    freshCopy(pristine_, work_);
    freshCopy(pristine_, raw_);
    db_ = pv::bench::openBenchDocument(work_, false, services_);
    archived_ = db_->run<pv::ArchivedSet>([bound = pv::CalendarDayConverter::bound(cutOff_)](
                                              pv::Connection& connection) {
                      pv::ArchivedSet set;
                      pv::Statement rows = connection.prepare(
                          "SELECT id, uid, updated_at FROM transactions WHERE deleted_at IS NULL AND date <= ?");
                      rows.bind(1, pv::SqlValue(bound));
                      while (rows.step()) {
                        const pv::ResultRow row = rows.row();
                        pv::ArchivedRecord record;
                        if (!row.isNull(1)) record.uid = row.text(1);
                        if (!row.isNull(2)) record.updatedAt = pv::momentOfStoredSeconds(row.integer(2));
                        set.records.emplace(row.integer(0), std::move(record));
                      }
                      return set;
                    }).result();
  }
  // The removal's future finishes on the document's worker: a plain wait.
  int removeOnce() {
    QFuture<pv::ArchiveRemoval> removal = pv::removeArchived(*db_, cutOff_, archived_, pv::interimLedgerBalances());
    removal.waitForFinished();
    return removal.result().removedCount;
  }
  int rawOnce() {
    Raw raw(raw_);
    return rawRemove(raw, cutOff_, archived_);
  }

 private:
  void closeWork() {
    if (db_) db_->close().waitForFinished();
    db_.reset();
  }

  QTemporaryDir folder_;
  pv::bench::BenchServices services_;
  QString pristine_;
  QString work_;
  QString raw_;
  QDate cutOff_;
  std::unique_ptr<pv::AppDatabase> db_;
  pv::ArchivedSet archived_;
};

void BM_RemoveArchivedHalf(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  int removed = 0;
  int rawRemoved = 0;
  double removal = 0;
  double raw = 0;
  for (auto _ : state) {
    fixture.prepare();
    auto start = std::chrono::steady_clock::now();
    removed = fixture.removeOnce();
    const double took = secondsSince(start);
    removal += took;
    state.SetIterationTime(took);
    start = std::chrono::steady_clock::now();
    rawRemoved = fixture.rawOnce();
    raw += secondsSince(start);
  }
  if (removed != rawRemoved) state.SkipWithError("the raw program removed another number of transactions");
  state.counters["removed"] = removed;
  state.counters["raw_ms"] = raw * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = removal / raw;
}

BENCHMARK(BM_RemoveArchivedHalf)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
