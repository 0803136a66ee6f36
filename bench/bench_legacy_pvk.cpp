// Reading a generated legacy data file of 16,777,216 bytes, the largest the
// opening flow takes, into a document: unframing, decryption, inflating, the
// store walk and the conversion. Its store carries random comments, so it
// deflates only about twofold and stays under the 64 MiB store cap.
// peak_rss_mib is the process's peak resident memory, the file's making
// included; read_peak_mib how far reading raised it above the file alone.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QString>
#include <fstream>
#include <random>
#include <string>

#include "import/legacy/pvk/pvk_conversion.h"
#include "import/legacy/pvk/pvk_decryption.h"
#include "import/testing/pvk_writer.h"

namespace {

constexpr qsizetype kFileLimit = 16'777'216;

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A line of /proc/self/status in MiB: VmRSS now, VmHWM the peak since the last reset.
double statusMib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0;
}

// Hands freed memory back and lowers the peak to what is held now, so that
// the next peak is the read's own, not the making of the file's.
void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

pv::PvkRecord record(std::initializer_list<std::pair<std::string_view, pv::PvkValue>> fields) {
  pv::PvkRecord out;
  for (const auto& [name, value] : fields) out.set(name, value);
  return out;
}

QByteArray storeOf(int transactions) {
  constexpr int kAccounts = 20;
  constexpr int kPayees = 800;
  constexpr int kCategories = 120;
  std::mt19937 rng(7);
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(1, n)(rng); };
  const auto words = [&](int n) {
    QString text;
    for (int i = 0; i < n; ++i) text += QChar(u'a' + pick(26) - 1);
    return text;
  };
  pv::PvkStoreDocument document;
  for (qint64 i = 1; i <= kAccounts; ++i) {
    document.collection("Account").emplace(i, record({{"id", i}, {"name", QStringLiteral("Account %1").arg(i)},
                                                      {"currencyId", qint64{43}}, {"initialBalance", 100.0 * static_cast<double>(i)}}));
  }
  for (qint64 i = 1; i <= kPayees; ++i) {
    document.collection("Payee").emplace(i, record({{"id", i}, {"name", QStringLiteral("Payee %1").arg(i)}}));
  }
  for (qint64 i = 1; i <= kCategories; ++i) {
    document.collection("Category").emplace(i, record({{"id", i}, {"fullName", QStringLiteral("Group:Category %1").arg(i)}}));
  }
  for (qint64 i = 1; i <= transactions; ++i) {
    pv::PvkRecord t = record({{"id", i},
                              {"accountId", qint64{pick(kAccounts)}},
                              {"payeeId", qint64{pick(kPayees)}},
                              {"categoryId", qint64{pick(kCategories)}},
                              {"type", qint64{pick(2)}},
                              {"amount", pick(200000) / 100.0},
                              {"status", qint64{pick(3)}},
                              {"date", pv::PvkDate{2010 + pick(12), pick(12), pick(28)}},
                              {"number", QString::number(pick(9999))},
                              {"comment", words(24)},
                              {"uid", QString::fromLatin1(QByteArray::number(i).rightJustified(32, '0'))}});
    if (pick(8) == 1) {
      pv::PvkRecordList splits;
      for (int s = 0; s < 2; ++s) {
        splits.push_back(record({{"categoryId", qint64{pick(kCategories)}}, {"amount", pick(50000) / 100.0},
                                 {"comment", words(8)}}));
      }
      t.set("splits", std::move(splits));
    }
    document.collection("Transaction").emplace(i, std::move(t));
  }
  return pv::testing::writePvkStore(document, 55);
}

QByteArray fileOf(int transactions) {
  pv::testing::PvkFileRecipe recipe;
  recipe.store = storeOf(transactions);
  recipe.password = QStringLiteral("bench password");
  return pv::testing::writePvkFile(recipe);
}

// The largest file of this shape within the limit.
QByteArray fileAtTheLimit() {
  int transactions = 100'000;
  QByteArray file = fileOf(transactions);
  transactions = static_cast<int>(transactions * (0.995 * kFileLimit / static_cast<double>(file.size())));
  file = fileOf(transactions);
  while (file.size() > kFileLimit) {
    transactions = transactions * 99 / 100;
    file = fileOf(transactions);
  }
  return file;
}

void BM_ReadLegacyPvk(benchmark::State& state) {
  const QByteArray file = fileAtTheLimit();
  const pv::PvkSecrets secrets(QStringView(u"bench password"), std::nullopt);
  std::size_t transactions = 0;
  resetPeak();
  const double before = statusMib("VmRSS");
  for (auto _ : state) {
    const pv::PvkRead read = pv::readLegacyPvk(file, secrets, QStringView(pv::testing::kTestKeyPrefix));
    transactions = read.document.transactions.size();
    benchmark::DoNotOptimize(transactions);
  }
  state.counters["read_peak_mib"] = statusMib("VmHWM") - before;
  state.counters["peak_rss_mib"] = peakRssMib();
  state.counters["file_mib"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
  state.counters["store_mib"] = static_cast<double>(pv::parsePvk(file).header.plainLength) / (1024.0 * 1024.0);
  state.counters["transactions"] = static_cast<double>(transactions);
}
BENCHMARK(BM_ReadLegacyPvk)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening the same file with its prefix given (0), with none (1), and with a
// wrong one (2): the search for the prefix beside the open it precedes.
void BM_OpenLegacyPvkPrefix(benchmark::State& state) {
  static const QByteArray file = fileAtTheLimit();
  const pv::PvkSecrets secrets(QStringView(u"bench password"), std::nullopt);
  const QStringView given = state.range(0) == 0   ? QStringView(pv::testing::kTestKeyPrefix)
                            : state.range(0) == 1 ? QStringView()
                                                  : QStringView(u"000");
  for (auto _ : state) {
    const pv::PvkOpened opened = pv::openPvk(file, secrets, given);
    benchmark::DoNotOptimize(opened.store.size());
  }
  state.counters["file_mib"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenLegacyPvkPrefix)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
