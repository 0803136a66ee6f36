// The doctor's audit of one snapshot: every check over a synthetic ledger of
// 100,000 transactions with split lines, tags, attachments, schedules and
// investment trades, sound apart from a few damaged rows of each kind.
#include <benchmark/benchmark.h>

#include <random>

#include "documents/doctor/document_audit.h"
#include "documents/doctor/document_snapshot.h"

namespace {

using pv::Decimal;

pv::DocumentSnapshot snapshotOf(int transactions) {
  pv::DocumentSnapshot s;
  std::mt19937_64 rng(48);
  std::uniform_int_distribution<std::int64_t> cents(1, 500'000);
  for (qint64 id = 1; id <= 4; ++id) {
    pv::Currency c;
    c.id = id;
    c.code = QStringList{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"),
                         QStringLiteral("usd")}[static_cast<int>(id - 1)];
    c.symbol = QStringLiteral("$");
    c.decimalPlaces = 2;
    s.currencies.push_back(c);
  }
  for (qint64 id = 1; id <= 12; ++id) {
    pv::Account a;
    a.id = id;
    a.portfolioId = id <= 10 ? 1 : 2;
    a.name = QStringLiteral("Account %1").arg(id);
    a.currencyId = 1 + id % 3;
    s.accounts.push_back(a);
  }
  for (qint64 id = 1; id <= 80; ++id) s.categories.push_back(pv::Category{.id = id});
  for (qint64 id = 1; id <= 600; ++id) s.payees.push_back(pv::Payee{.id = id});
  for (qint64 id = 1; id <= 24; ++id) s.tags.push_back(pv::Tag{.id = id});
  qint64 splitId = 0;
  qint64 linkId = 0;
  for (int i = 0; i < transactions; ++i) {
    pv::Transaction t;
    t.id = i + 1;
    t.accountId = 1 + i % 12;
    t.date = QDate(2018, 1, 1).addDays(i % 2500);
    t.type = i % 17 == 0 ? 3 : 2;
    if (t.type == 3) t.transferAccountId = 1 + (i + 1) % 12;
    t.payeeId = 1 + i % 600;
    t.categoryId = 1 + i % 80;
    t.amount = Decimal::fromUnscaled(cents(rng), 2);
    if (i % 8 == 0 && t.type != 3) {
      // Three lines that add up, or a sixteenth of them off by one cent.
      const Decimal third = Decimal::fromUnscaled(100, 2);
      for (int line = 0; line < 3; ++line) {
        pv::TransactionSplit split;
        split.id = ++splitId;
        split.transactionId = t.id;
        split.categoryId = 1 + line;
        split.amount = line < 2 ? third : t.amount - third - third + (i % 128 == 0 ? Decimal(1) : Decimal(0));
        s.splits.push_back(split);
      }
    }
    if (i % 5 == 0) s.transactionTags.push_back(pv::TransactionTag{.id = ++linkId, .transactionId = t.id, .tagId = 1 + i % 24});
    if (i % 50 == 0) {
      pv::TransactionAttachment a;
      a.id = static_cast<qint64>(s.attachments.size()) + 1;
      a.transactionId = t.id;
      a.storedPath = QStringLiteral("receipt-%1.pdf").arg(i);
      s.attachments.push_back(a);
      s.attachmentFileNames.push_back(a.storedPath);
    }
    s.transactions.push_back(std::move(t));
  }
  for (qint64 id = 1; id <= 60; ++id) {
    pv::ScheduledTransaction st;
    st.id = id;
    st.portfolioId = 1;
    st.accountId = 1 + id % 12;
    st.amount = Decimal(100);
    st.nextDate = QDate(2026, 1, 1).addDays(static_cast<int>(id));
    s.schedules.push_back(st);
  }
  for (qint64 id = 1; id <= 50; ++id) {
    pv::Investment inv;
    inv.id = id;
    inv.symbol = QStringLiteral("SEC%1").arg(id);
    inv.currencyId = 1 + id % 3;
    s.investments.push_back(inv);
    for (int trade = 0; trade < 12; ++trade) {
      pv::InvestmentTransaction it;
      it.id = static_cast<qint64>(s.investmentTransactions.size()) + 1;
      it.investmentId = id;
      it.accountId = 1 + (id + trade) % 12;
      it.type = 1 + trade % 2;
      it.count = Decimal(10);
      it.price = Decimal::fromUnscaled(12345, 2);
      it.linkedTransactionId = 1 + (it.id * 37) % transactions;
      s.investmentTransactions.push_back(it);
    }
  }
  for (qint64 id = 1; id <= 300; ++id) {
    pv::ExchangeRate r;
    r.id = id;
    r.fromCurrencyId = 1 + id % 3;
    r.toCurrencyId = 1 + (id + 1) % 3;
    r.date = QDate(2025, 1, 1).addDays(static_cast<int>(id));
    r.rate = Decimal::fromUnscaled(11000 + id, 4);
    s.exchangeRates.push_back(r);
  }
  return s;
}

void BM_AuditDocument(benchmark::State& state) {
  const pv::DocumentSnapshot snapshot = snapshotOf(static_cast<int>(state.range(0)));
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
  std::size_t findings = 0;
  for (auto _ : state) {
    const pv::AuditReport report = pv::auditDocument(snapshot, now, pv::NumberMarks{});
    findings = report.findings.size();
    benchmark::DoNotOptimize(findings);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AuditDocument)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
