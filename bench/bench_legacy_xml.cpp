// Reading a generated legacy XML export of 50,000 transactions (with its
// accounts, payees, categories, bills and investments) into a document, as
// the import does. peak_rss_mib is the process's peak resident memory;
// read_peak_mib how far reading raised it above the text alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QString>
#include <random>
#include <string>

#include "import/legacy/legacy_xml.h"

namespace {

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::string money(std::mt19937& rng, int cents) {
  const int value = std::uniform_int_distribution<int>(-cents, cents)(rng);
  return std::to_string(value / 100) + "." + std::to_string(std::abs(value % 100) / 10) +
         std::to_string(std::abs(value % 10));
}

// An export laid out as the legacy edition writes it: one element a line,
// ids as child elements, values as attributes.
QString exportText(int transactions) {
  constexpr int kAccounts = 20;
  constexpr int kPayees = 800;
  constexpr int kCategories = 120;
  std::mt19937 rng(11);
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(1, n)(rng); };
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PennyvaneDocument>\n";
  xml.reserve(static_cast<std::size_t>(transactions) * 700);
  for (int i = 1; i <= kAccounts; ++i) {
    xml += "  <Account UID=\"acc-" + std::to_string(i) + "\" Name=\"Account " + std::to_string(i) +
           "\" Number=\"BE68 5390 0754 70" + std::to_string(i) + "\" InitialBalance=\"" + money(rng, 500000) +
           "\" Limit=\"0\" APR=\"0.0\" IsClosed=\"false\" HideReconciled=\"false\">\n    <AccountID ID=\"" +
           std::to_string(i) + "\" />\n    <CurrencyID ID=\"43\" />\n    <AccountGroupID ID=\"1\" />\n  </Account>\n";
  }
  for (int i = 1; i <= kPayees; ++i) {
    xml += "  <Payee UID=\"pay-" + std::to_string(i) + "\" Name=\"Payee " + std::to_string(i) +
           "\" Comment=\"\">\n    <PayeeID ID=\"" + std::to_string(i) +
           "\" />\n    <PayeeState State=\"1\" />\n    <Address City=\"Ghent\" Street=\"" + std::to_string(i) +
           " High Street\" />\n  </Payee>\n";
  }
  for (int i = 1; i <= kCategories; ++i) {
    xml += "  <Category UID=\"cat-" + std::to_string(i) + "\" Name=\"Category " + std::to_string(i) +
           "\" BudgetLimit=\"" + money(rng, 100000) + "\" BudgetPeriod=\"ONE_MONTH\">\n    <CategoryID ID=\"" +
           std::to_string(i) + "\" />\n  </Category>\n";
  }
  for (int i = 1; i <= transactions; ++i) {
    const bool transfer = pick(10) == 1;
    const bool split = pick(8) == 1;
    xml += "  <Transaction UID=\"tx-" + std::to_string(i) + "\" Date=\"20" + std::to_string(10 + pick(12)) + "-0" +
           std::to_string(pick(9)) + "-1" + std::to_string(pick(9)) + "T00:00:00\" Amount=\"" + money(rng, 200000) +
           "\" Number=\"" + std::to_string(pick(9999)) + "\" Comment=\"groceries and more " + std::to_string(i) +
           "\" FITID=\"" + std::to_string(900000 + i) + "\" ReceiptUrls=\"\"";
    if (transfer) xml += " TransferAmount=\"" + money(rng, 200000) + "\"";
    xml += ">\n    <TransactionID ID=\"" + std::to_string(i) + "\" />\n    <AccountID ID=\"" +
           std::to_string(pick(kAccounts)) + "\" />\n";
    if (transfer) xml += "    <AccountID ID=\"" + std::to_string(pick(kAccounts)) + "\" />\n";
    xml += "    <TransactionType Type=\"" + std::to_string(transfer ? 3 : pick(2)) + "\" />\n    <PayeeID ID=\"" +
           std::to_string(pick(kPayees)) + "\" />\n    <CategoryID ID=\"" + std::to_string(pick(kCategories)) +
           "\" />\n    <TransactionState State=\"" + std::to_string(pick(3)) + "\" />\n";
    if (split) {
      xml += "    <SplitList>\n";
      for (int s = 0; s < 2; ++s) {
        xml += "      <SplitItem Amount=\"" + money(rng, 50000) + "\" Comment=\"part\">\n        <CategoryID ID=\"" +
               std::to_string(pick(kCategories)) + "\" />\n      </SplitItem>\n";
      }
      xml += "    </SplitList>\n";
    }
    if (pick(5) == 1) xml += "    <TagList>\n      <TagID ID=\"" + std::to_string(pick(10)) + "\" />\n    </TagList>\n";
    xml += "  </Transaction>\n";
  }
  for (int i = 1; i <= transactions / 500; ++i) {
    xml += "  <Bill Name=\"Bill " + std::to_string(i) + "\" NextDate=\"2024-01-0" + std::to_string(pick(9)) +
           "\" Period=\"1\" Automatic=\"false\">\n    <BillID ID=\"" + std::to_string(i) +
           "\" />\n    <Frequency FrequencyType=\"4\" />\n    <Transaction Amount=\"" + money(rng, 100000) +
           "\">\n      <AccountID ID=\"" + std::to_string(pick(kAccounts)) + "\" />\n      <PayeeID ID=\"" +
           std::to_string(pick(kPayees)) + "\" />\n    </Transaction>\n  </Bill>\n";
  }
  for (int i = 1; i <= 20; ++i) {
    xml += "  <Investment Name=\"Fund " + std::to_string(i) + "\" Symbol=\"F" + std::to_string(i) +
           "\">\n    <InvestmentID ID=\"" + std::to_string(i) + "\" />\n    <PriceList>\n";
    for (int d = 1; d <= 250; ++d) {
      xml += "      <InvestmentPrice Date=\"2023-01-01\" Price=\"" + money(rng, 20000) + "\" Volume=\"" +
             std::to_string(pick(100000)) + "\" />\n";
    }
    xml += "    </PriceList>\n  </Investment>\n";
  }
  xml += "  <UserSettings HomeScreenID=\"Dashboard\">\n    <CurrencyID ID=\"43\" />\n  </UserSettings>\n";
  xml += "</PennyvaneDocument>\n";
  return QString::fromStdString(xml);
}

void BM_ReadLegacyXml(benchmark::State& state) {
  const QString text = exportText(static_cast<int>(state.range(0)));
  const double before = peakRssMib();
  for (auto _ : state) {
    const pv::LegacyDocument document = pv::readLegacyXml(text);
    benchmark::DoNotOptimize(document.transactions.size());
  }
  state.counters["text_mib"] = static_cast<double>(text.size()) * 2.0 / (1024.0 * 1024.0);
  state.counters["peak_rss_mib"] = peakRssMib();
  state.counters["read_peak_mib"] = peakRssMib() - before;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLegacyXml)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
