// Row application of a pull's records: 100,000 new transactions (a
// reference to their account, a canonical day) applied one by one inside one
// transaction, beside raw inserts of the same rows through one prepared
// statement. Each round is rolled back, so every round starts from the same
// document; only the applies or the inserts are timed.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "bench/bench_services.h"
#include "cloud/sync/apply_wire_row.h"
#include "cloud/sync/incoming_days.h"
#include "core/json_text.h"

namespace {

constexpr int kRows = 100'000;
constexpr qint64 kDay = 1711879200;  // 2024-03-31 10:00 UTC

struct Record {
  QString uid;
  pv::OrderedJson row;
};

QString uidOf(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

std::vector<Record> records() {
  std::vector<Record> out;
  out.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    pv::OrderedJson row = pv::OrderedJson::object();
    row["uid"] = uidOf(i).toStdString();
    row["date"] = kDay + (i % 1000) * 86400;
    row["type"] = 0;
    row["state"] = 0;
    row["amount"] = std::to_string(i % 977) + ".25";
    row["number"] = "";
    row["comment"] = "coffee " + std::to_string(i);
    row["updated_at"] = 1'700'000'000 + i;
    row["deleted_at"] = nullptr;
    row["$refs"] = {{"account_id", "a1"}};
    row["$w"] = 2;
    out.push_back({uidOf(i), std::move(row)});
  }
  return out;
}

struct Document {
  Document() : db(pv::bench::openBenchDocument(QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")), true, services)) {
    db->run<void>([](pv::Connection& c) {
        c.execute("INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 1);");
      }).waitForFinished();
  }
  ~Document() { db->close().waitForFinished(); }

  // Runs `body` in a transaction that is rolled back; the seconds it took.
  template <class Body>
  double timedRound(Body body) {
    return pv::bench::timedRolledBackRound(*db, std::move(body));
  }

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
};

void BM_ApplyHundredThousandNewTransactions(benchmark::State& state) {
  Document doc;
  const std::vector<Record> incoming = records();
  qint64 applied = 0;
  for (auto _ : state) {
    state.SetIterationTime(doc.timedRound([&](pv::TransactionContext& tx) {
      pv::IncomingDays days = pv::IncomingDays::load(*doc.db, tx);
      const pv::ApplyContext context{*doc.db, days, QString(), {}};
      applied = 0;
      for (const Record& record : incoming) {
        const pv::ApplyOutcome outcome = pv::applyWireRow(context, tx, false, QStringLiteral("Transaction"),
                                                          record.uid, record.row, 1'700'000'000'000);
        if (outcome.kind() == pv::ApplyKind::applied) ++applied;
      }
    }));
  }
  if (applied != kRows) state.SkipWithError("not every record applied");
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyHundredThousandNewTransactions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_RawInsertOfTheSameRows(benchmark::State& state) {
  Document doc;
  const std::vector<Record> incoming = records();
  for (auto _ : state) {
    state.SetIterationTime(doc.timedRound([&](pv::TransactionContext& tx) {
      pv::Statement insert = tx.connection().prepare(
          "INSERT INTO transactions (uid, date, type, state, amount, number, comment, updated_at, deleted_at, "
          "account_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const Record& record : incoming) {
        const pv::OrderedJson& row = record.row;
        insert.bind(1, record.uid)
            .bind(2, row["date"].get<qint64>())
            .bind(3, row["type"].get<qint64>())
            .bind(4, row["state"].get<qint64>())
            .bind(5, QString::fromStdString(row["amount"].get<std::string>()))
            .bind(6, QString::fromStdString(row["number"].get<std::string>()))
            .bind(7, QString::fromStdString(row["comment"].get<std::string>()))
            .bind(8, row["updated_at"].get<qint64>())
            .bind(9, pv::SqlNull{})
            .bind(10, qint64{1});
        insert.run();
        insert.reset();
      }
    }));
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawInsertOfTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
