#include "schedule/home/dashboard_totals.h"
#include "core/narrow_code.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "core/budget_period.h"
#include "core/enums.h"
#include "core/period.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/values/shared_rows.h"
#include "reports/balances/account_balances.h"
#include "reports/budgets/category_budget_figures.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/filtering/transaction_filter.h"
#include "reports/months/cashflow_series.h"
#include "reports/totals/category_totals.h"
#include "schedule/home/activity_figures.h"
#include "schedule/home/dashboard_snapshot.h"
#include "schedule/tests/dashboard_rows.h"

namespace pv {
namespace {

using testsupport::account;
using testsupport::ledgerTransaction;
using testsupport::transaction;

const QDateTime kNow(QDate(2026, 3, 15), QTime(12, 0));
constexpr qint64 kOtherPortfolios = 9;  // an account the snapshot's portfolio does not hold

Decimal cents(qint64 value) { return Decimal::fromUnscaled(value, 2); }

// Deposits, withdrawals and transfers (some from another portfolio's
// account) in three currencies, over two years and out of date order, so
// that every chunk holds rows of every period.
LedgerTransaction row(qint64 id) {
  const QDate date = QDate(2024, 3, 1).addDays((id * 7) % 760);
  const TransactionType type = id % 5 == 0   ? TransactionType::transfer
                               : id % 3 == 0 ? TransactionType::deposit
                                             : TransactionType::withdrawal;
  LedgerTransaction made = ledgerTransaction(id, 1 + id % 3, date, type, "0");
  made.amount = cents((id * 37) % 10'000 + 1);
  if (id % 11 != 0) made.categoryId = 1 + id % 6;
  if (type == TransactionType::transfer) {
    made.transferAccountId = 1 + (id + 1) % 3;
    if (id % 15 == 0) made.accountId = kOtherPortfolios;
  }
  return made;
}

std::vector<LedgerSplit> splitsOf(const std::vector<LedgerTransaction>& rows) {
  std::vector<LedgerSplit> lines;
  for (const LedgerTransaction& parent : rows) {
    if (parent.id % 10 != 1) continue;
    LedgerSplit line;
    line.id = static_cast<qint64>(lines.size()) + 1;
    line.transactionId = parent.id;
    line.categoryId = 1 + parent.id % 4;
    line.amount = cents(500);
    lines.push_back(line);
    // Some move part of the amount into another account.
    line.id += 1;
    line.categoryId.reset();
    if (parent.id % 40 == 1) line.transferAccountId = 3;
    line.amount = cents(250);
    lines.push_back(line);
  }
  return lines;
}

Category category(qint64 id, const char* name, const char* limit, BudgetPeriod period) {
  Category made;
  made.id = id;
  made.name = QString::fromLatin1(name);
  made.budgetLimit = *Decimal::parse(std::string_view(limit));
  made.budgetPeriod = code(period);
  return made;
}

Currency currency(qint64 id, const char* code) {
  Currency made;
  made.id = id;
  made.code = QString::fromLatin1(code);
  made.decimalPlaces = 2;
  return made;
}

DashboardSnapshot snapshotOf(SharedRows<LedgerTransaction> rows,
                             std::shared_ptr<const std::vector<LedgerSplit>> splits) {
  DashboardSnapshot snapshot;
  snapshot.now = kNow;
  snapshot.accounts = {account(1, 1, "1000"), account(2, 2, "50"), account(3, 3, "-20")};
  snapshot.currencies = {currency(1, "USD"), currency(2, "EUR"), currency(3, "GBP")};
  snapshot.baseCurrencyId = 1;
  // No GBP rate: its amounts are taken one to one.
  snapshot.rates = {FxRate{2, 1, *Decimal::parse(std::string_view("1.25")), QDate(2026, 3, 1)}};
  snapshot.holdings = {{1, cents(10'000)}};
  snapshot.transactions = std::make_shared<const SharedRows<LedgerTransaction>>(std::move(rows));
  snapshot.splits = std::move(splits);
  snapshot.budgetCategories = std::vector<Category>{
      category(1, "Food", "-300", BudgetPeriod::oneMonth),    category(2, "Food:Out", "-40", BudgetPeriod::oneWeek),
      category(3, "Home", "-900", BudgetPeriod::threeMonths), category(4, "Pay", "5000", BudgetPeriod::oneYear),
      category(5, "Travel", "-80", BudgetPeriod::twoWeeks),   category(6, "Misc", "0", BudgetPeriod::oneMonth)};
  BudgetLimitHistoryData home;
  home.categoryId = 3;
  home.month = QDate(2026, 3, 1);
  home.limit = *Decimal::parse(std::string_view("-250"));
  snapshot.budgetMonthAmounts = std::vector<BudgetLimitHistoryData>{home};
  return snapshot;
}

// The figures as one pass over the whole list makes them, with the reports'
// own functions.
LedgerFigures fromScratch(const DashboardSnapshot& snapshot, QDate today) {
  LedgerFigures figures;
  figures.balances = accountBalances(snapshot.accounts, *snapshot.transactions, snapshot.holdings, *snapshot.splits,
                                     {.baseCurrencyId = snapshot.baseCurrencyId,
                                      .noCurrencyId = snapshot.noCurrencyId,
                                      .rates = snapshot.rates,
                                      .sameCurrency = &snapshot.sameCurrency});
  const BaseConverter made = BaseConverter::forAccounts(snapshot.accounts, snapshot.baseCurrencyId,
                                                        snapshot.noCurrencyId, snapshot.rates, snapshot.sameCurrency);
  std::set<qint64> ids;
  for (const Account& each : snapshot.accounts) ids.insert(each.id);
  std::vector<LedgerTransaction> inScope;
  for (const LedgerTransaction& each : *snapshot.transactions) {
    if (ids.contains(each.accountId) || (each.transferAccountId && ids.contains(*each.transferAccountId))) {
      inScope.push_back(each);
    }
  }
  const auto withoutTransfers = [](PeriodType period) {
    ReportFilterCriteria criteria{.period = Period(period)};
    criteria.includeTransfers = false;
    criteria.includeClosedAccounts = true;
    return criteria;
  };

  const std::vector<LedgerTransaction> month =
      filterTransactions(inScope, withoutTransfers(PeriodType::currentMonth), today);
  BaseConverter monthConverter = made;
  const IncomeExpense sums = incomeExpense(month, *snapshot.splits, monthConverter);
  figures.income = sums.income;
  figures.expense = sums.expense;
  for (const LedgerTransaction& each : month) figures.thisMonth.push_back(each.id);
  figures.monthFallbacks = monthConverter.fallbackCurrencies();

  const std::vector<LedgerTransaction> twelve =
      filterTransactions(inScope, withoutTransfers(PeriodType::last12Months), today);
  BaseConverter twelveConverter = made;
  figures.lastTwelveMonths = cashflowSeries(twelve, *snapshot.splits,
                                            Period(PeriodType::last12Months).resolve(today), twelveConverter);
  figures.twelveFallbacks = twelveConverter.fallbackCurrencies();

  figures.recent = recentInScope(*snapshot.transactions, snapshot.accounts, kRecentRows);
  BaseConverter budgetConverter = made;
  figures.budgetRows =
      homeBudgetRows(budgetFiguresFor(ids, *snapshot.budgetCategories, budgetConverter, *snapshot.budgetMonthAmounts,
                                      today, *snapshot.splits, *snapshot.transactions));
  return figures;
}

void expectSame(const LedgerFigures& kept, const LedgerFigures& fresh, const char* step) {
  SCOPED_TRACE(step);
  EXPECT_EQ(kept.balances.rows, fresh.balances.rows);
  EXPECT_EQ(kept.balances.totalsByCurrency, fresh.balances.totalsByCurrency);
  EXPECT_EQ(kept.balances.baseTotal, fresh.balances.baseTotal);
  EXPECT_EQ(kept.balances.fallbackCurrencies, fresh.balances.fallbackCurrencies);
  EXPECT_EQ(kept.income, fresh.income);
  EXPECT_EQ(kept.expense, fresh.expense);
  EXPECT_EQ(kept.thisMonth, fresh.thisMonth);
  EXPECT_EQ(kept.lastTwelveMonths, fresh.lastTwelveMonths);
  EXPECT_EQ(kept.recent, fresh.recent);
  EXPECT_EQ(kept.budgetRows, fresh.budgetRows);
  EXPECT_EQ(kept.monthFallbacks, fresh.monthFallbacks);
  EXPECT_EQ(kept.twelveFallbacks, fresh.twelveFallbacks);
}

// `last` with the rows of one chunk changed and every other chunk shared,
// as the transaction watch makes a list after a write.
SharedRows<LedgerTransaction> changed(const SharedRows<LedgerTransaction>& last, std::size_t chunk,
                                      const std::function<void(std::vector<LedgerTransaction>&)>& change) {
  SharedRows<LedgerTransaction>::Builder made;
  const auto chunks = last.chunks();
  for (std::size_t at = 0; at < chunks.size(); ++at) {
    if (at != chunk) {
      made.share(chunks[at]);
      continue;
    }
    std::vector<LedgerTransaction> rows(chunks[at]->begin(), chunks[at]->end());
    change(rows);
    for (LedgerTransaction& each : rows) made.push(std::move(each));
  }
  return std::move(made).take();
}

TEST(DashboardTotals, PatchedByEditsInsertsDeletesAndARestoreTheyEqualAPassOverTheWholeList) {
  std::vector<LedgerTransaction> rows;
  for (qint64 id = 1; id <= 3'000; ++id) rows.push_back(row(id));
  auto splits = std::make_shared<const std::vector<LedgerSplit>>(splitsOf(rows));
  SharedRows<LedgerTransaction> list(rows);
  ASSERT_GE(list.chunks().size(), 5U);
  const QDate today = kNow.date();
  DashboardTotals totals;

  const auto check = [&](const DashboardSnapshot& snapshot, const char* step) {
    const LedgerFigures kept = totals.figuresFor(snapshot, today);
    expectSame(kept, fromScratch(snapshot, today), step);
    DashboardTotals fresh;
    expectSame(kept, fresh.figuresFor(snapshot, today), step);
    return totals.lastCall();
  };
  const auto patched = [&](const char* step, const std::function<void(std::vector<LedgerTransaction>&)>& change,
                           std::size_t chunk) {
    list = changed(list, chunk, change);
    const DashboardTotals::LastCall call = check(snapshotOf(list, splits), step);
    EXPECT_FALSE(call.summedAll) << step;
    EXPECT_LE(call.chunksRead, 2U) << step;
  };

  EXPECT_TRUE(check(snapshotOf(list, splits), "first").summedAll);
  // The ledger reaches every figure, the GBP amounts taken one to one.
  const LedgerFigures first = fromScratch(snapshotOf(list, splits), today);
  EXPECT_FALSE(first.thisMonth.empty());
  EXPECT_EQ(first.recent.size(), kRecentRows);
  EXPECT_EQ(first.budgetRows.size(), 4U);  // the top-level ones with a budget
  EXPECT_EQ(first.monthFallbacks, std::vector<qint64>{3});
  EXPECT_EQ(first.twelveFallbacks, std::vector<qint64>{3});
  const std::vector<std::size_t> chunkOfRow = [&] {
    std::vector<std::size_t> of;
    for (std::size_t at = 0; at < list.chunks().size(); ++at) of.insert(of.end(), list.chunks()[at]->size(), at);
    return of;
  }();
  const std::size_t middle = chunkOfRow[1'200];
  patched(
      "an amount edited", [](std::vector<LedgerTransaction>& chunk) { chunk[3].amount = cents(123'456); }, middle);
  patched(
      "moved into this month and made a deposit",
      [](std::vector<LedgerTransaction>& chunk) {
        chunk[5].date = QDate(2026, 3, 14);
        chunk[7].type = narrowCode(code(TransactionType::deposit));
        chunk[7].transferAccountId.reset();
      },
      chunkOfRow[100]);
  patched(
      "an account and a category changed",
      [](std::vector<LedgerTransaction>& chunk) {
        chunk[9].accountId = kOtherPortfolios;
        chunk[11].categoryId = 2;
      },
      middle);
  const std::size_t last = list.chunks().size() - 1;
  patched(
      "new transactions, today's the newest",
      [](std::vector<LedgerTransaction>& chunk) {
        for (qint64 id = 3'001; id <= 3'010; ++id) {
          LedgerTransaction added = row(id);
          added.date = QDate(2026, 3, 15);
          chunk.push_back(added);
        }
      },
      last);
  LedgerTransaction deleted;
  patched(
      "one deleted",
      [&deleted](std::vector<LedgerTransaction>& chunk) {
        deleted = chunk[20];
        chunk.erase(chunk.begin() + 20);
      },
      middle);
  patched(
      "the newest deleted", [](std::vector<LedgerTransaction>& chunk) { chunk.pop_back(); }, list.chunks().size() - 1);
  patched(
      "the deleted one restored",
      [&deleted](std::vector<LedgerTransaction>& chunk) { chunk.insert(chunk.begin() + 20, deleted); }, middle);

  // The split lines change: every chunk is read again, with them.
  std::vector<LedgerSplit> lines = *splits;
  lines.front().amount = cents(9'999);
  lines.back().transferAccountId = 2;
  splits = std::make_shared<const std::vector<LedgerSplit>>(std::move(lines));
  EXPECT_TRUE(check(snapshotOf(list, splits), "split lines changed").summedAll);
  patched(
      "an edit after the split lines", [](std::vector<LedgerTransaction>& chunk) { chunk[1].amount = cents(7); }, 0);

  // A cancelled computation leaves the totals as they were.
  list = changed(list, middle, [](std::vector<LedgerTransaction>& chunk) { chunk[2].amount = cents(55); });
  const std::atomic<bool> cancelled(true);
  EXPECT_THROW((void)totals.figuresFor(snapshotOf(list, splits), today, nullptr, &cancelled),
               DashboardFiguresCancelled);
  EXPECT_FALSE(check(snapshotOf(list, splits), "after a cancelled call").summedAll);

  // A list that holds one chunk twice counts its rows twice, as a pass
  // over it does, and so does the list after it.
  SharedRows<LedgerTransaction>::Builder twice;
  for (const auto& chunk : list.chunks()) twice.share(chunk);
  twice.share(list.chunks().front());
  list = std::move(twice).take();
  (void)check(snapshotOf(list, splits), "a chunk held twice");
  list = changed(list, middle, [](std::vector<LedgerTransaction>& chunk) { chunk[4].amount = cents(77); });
  (void)check(snapshotOf(list, splits), "an edit after a chunk held twice");

  // New rates reach every chunk.
  DashboardSnapshot repriced = snapshotOf(list, splits);
  repriced.rates.push_back(FxRate{3, 1, *Decimal::parse(std::string_view("1.5")), QDate(2026, 3, 2)});
  EXPECT_TRUE(check(repriced, "a new rate").summedAll);
}

}  // namespace
}  // namespace pv
