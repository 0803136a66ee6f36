// The legacy import's write: ImportService::run over a generated plan of
// 100,000 transactions (one in four with three split lines, one in ten with
// a tag) in 10 accounts, with 40 payees, 30 categories, 20 securities of
// 250 daily prices each and 2,000 trades, into a fresh document each time.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "database/database.h"
#include "import/legacy/import_service.h"

namespace {

// The plan of a generated legacy JSON export, read as the import page does.
std::shared_ptr<const pv::ImportPlan> generatedPlan(int transactions) {
  const QDate first(2015, 1, 1);
  const auto day = [&](int n) { return first.addDays(n).toString(Qt::ISODate).toStdString(); };
  const auto cents = [](long long value) {
    return std::to_string(value / 100) + "." + (value % 100 < 10 ? "0" : "") + std::to_string(value % 100);
  };
  std::string json = R"j({"Currencies": [{"ID": 1, "Name": "US Dollar (USD)", "Symbol": "$"}], "Accounts": [)j";
  for (int a = 1; a <= 10; ++a) {
    json += (a > 1 ? "," : "") + std::string(R"({"ID": )") + std::to_string(a) + R"(, "Name": "Account )" +
            std::to_string(a) + R"(", "CurrencyID": 1})";
  }
  json += R"(], "Payees": [)";
  for (int p = 1; p <= 40; ++p) {
    json += (p > 1 ? "," : "") + std::string(R"({"ID": )") + std::to_string(p) + R"(, "Name": "Payee )" +
            std::to_string(p) + R"(", "State": 2})";
  }
  json += R"(], "Categories": [)";
  for (int c = 1; c <= 30; ++c) {
    json += (c > 1 ? "," : "") + std::string(R"({"ID": )") + std::to_string(c) + R"(, "Name": "Category )" +
            std::to_string(c) + R"(", "FullName": "Category )" + std::to_string(c) + R"("})";
  }
  json += R"(], "Tags": [{"ID": 1, "Name": "Tag"}], "Investments": [)";
  for (int s = 1; s <= 20; ++s) {
    json += (s > 1 ? "," : "") + std::string(R"({"ID": )") + std::to_string(s) + R"(, "Name": "Security )" +
            std::to_string(s) + R"(", "Symbol": "S)" + std::to_string(s) + R"(", "CurrencyID": 1, "Prices": [)";
    for (int d = 0; d < 250; ++d) {
      json += (d > 0 ? "," : "") + std::string(R"({"Date": ")") + day(d) + R"(", "Price": )" + cents(5000 + d) + "}";
    }
    json += "]}";
  }
  json += R"(], "Transactions": [)";
  for (int i = 0; i < transactions; ++i) {
    const long long amount = 1000 + i % 50000;
    json += (i > 0 ? "," : "") + std::string(R"({"ID": )") + std::to_string(i + 1) + R"(, "AccountID": )" +
            std::to_string(1 + i % 10) + R"(, "Date": ")" + day(i % 3650) + R"(", "Type": )" +
            std::to_string(1 + i % 2) + R"(, "Amount": )" + cents(amount) + R"(, "PayeeID": )" +
            std::to_string(1 + i % 40) + R"(, "Comment": "Imported )" + std::to_string(i) + '"';
    if (i % 4 == 0) {
      const long long third = amount / 4;
      json += R"(, "Splits": [{"CategoryID": )" + std::to_string(1 + i % 30) + R"(, "Amount": )" + cents(third) +
              R"(}, {"CategoryID": )" + std::to_string(1 + (i + 7) % 30) + R"(, "Amount": )" + cents(third) +
              R"(}, {"CategoryID": )" + std::to_string(1 + (i + 13) % 30) + R"(, "Amount": )" +
              cents(amount - 2 * third) + "}]";
    } else {
      json += R"(, "CategoryID": )" + std::to_string(1 + i % 30);
    }
    if (i % 10 == 0) json += R"(, "Tags": [{"TagID": 1}])";
    json += "}";
  }
  // 2,000 trades: buys, and every third a sell.
  for (int t = 0; t < 2000; ++t) {
    json += R"(,{"ID": )" + std::to_string(transactions + t + 1) + R"(, "AccountID": )" + std::to_string(1 + t % 10) +
            R"(, "Date": ")" + day(t) + R"(", "ExtType": 1, "InvestmentTransaction": {"Type": )" +
            (t % 3 == 2 ? "2" : "1") + R"(, "InvestmentID": )" + std::to_string(1 + t % 20) + R"(, "Count": )" +
            std::to_string(1 + t % 9) + R"(, "Price": )" + cents(5000 + t) + R"(, "Commission": 1}})";
  }
  json += "]}";
  return std::make_shared<const pv::ImportPlan>(pv::parseLegacyExport(QString::fromStdString(json)));
}

void BM_ImportRun(benchmark::State& state) {
  const std::shared_ptr<const pv::ImportPlan> plan = generatedPlan(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir folder;
    pv::bench::BenchServices services;
    std::shared_ptr<pv::AppDatabase> db =
        pv::bench::openBenchDocument(QDir(folder.path()).filePath(QStringLiteral("import.pvdb")), false, services);
    pv::ImportService service(*db);
    (void)service.isEmptyDocument().result();  // opens the document
    state.ResumeTiming();
    const pv::ImportResult result = service.run(plan).result();
    state.PauseTiming();
    if (!result.success) state.SkipWithError("the import was refused");
    db->close().waitForFinished();
    state.ResumeTiming();
  }
  state.counters["transactions"] = static_cast<double>(plan->transactions.size());
  state.counters["trades"] = static_cast<double>(plan->investmentTransactions.size());
}

BENCHMARK(BM_ImportRun)->Arg(100'000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
