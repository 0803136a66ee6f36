#include "schedule/home/activity_figures.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <memory>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/tables/accounts_table.h"
#include "database/testing/test_database.h"
#include "schedule/tests/dashboard_rows.h"
#include "ui/home/page/dashboard_figures.h"

namespace pv {
namespace {

using testing::dec;

using testsupport::account;
using testsupport::ledgerTransaction;
using testsupport::transaction;

// A snapshot of the given accounts and transactions, now at `now`.
DashboardSnapshot snapshotOf(std::vector<Account> accounts, std::vector<LedgerTransaction> transactions,
                             QDateTime now) {
  DashboardSnapshot snapshot;
  snapshot.accounts = std::move(accounts);
  snapshot.transactions = std::make_shared<const SharedRows<LedgerTransaction>>(std::move(transactions));
  snapshot.now = std::move(now);
  return snapshot;
}

TEST(TwelveMonths, ThirteenBarsUnlessTodayEndsItsMonthInTheLocalZone) {
  struct Case {
    const char* zone;
    QDateTime now;
    qsizetype bars;
    const char* first;
    const char* last;
  };
  const QTimeZone utc = QTimeZone::utc();
  const Case cases[] = {
      {"UTC", QDateTime(QDate(2026, 6, 15), QTime(12, 0), utc), 13, "2025-06", "2026-06"},
      {"UTC", QDateTime(QDate(2026, 6, 30), QTime(12, 0), utc), 12, "2025-07", "2026-06"},
      // 22:30 on 30 June in New York, 1 July in UTC.
      {"America/New_York", QDateTime(QDate(2026, 7, 1), QTime(2, 30), utc), 12, "2025-07", "2026-06"},
      {"UTC", QDateTime(QDate(2026, 7, 1), QTime(2, 30), utc), 13, "2025-07", "2026-07"},
      // Still 28 February in New York, in winter time.
      {"America/New_York", QDateTime(QDate(2026, 3, 1), QTime(3, 0), utc), 12, "2025-03", "2026-02"},
      // 29 February counts as 28 February a year before.
      {"UTC", QDateTime(QDate(2028, 2, 29), QTime(12, 0), utc), 12, "2027-03", "2028-02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zone << " " << c.now.toString(Qt::ISODate).toStdString());
    const testing::ScopedLocalZone zone(c.zone);
    const DashboardFigures figures = computeDashboardFigures(snapshotOf({account(1, std::nullopt, "0")}, {}, c.now));
    const std::vector<CashflowPoint>& points = figures.activity.lastTwelveMonths;
    ASSERT_EQ(static_cast<qsizetype>(points.size()), c.bars);
    EXPECT_EQ(points.front().label, QString::fromLatin1(c.first));
    EXPECT_EQ(points.back().label, QString::fromLatin1(c.last));
  }
}

const QDateTime kFiguresNow(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc());

// Cash: 1000 + 200 - 300 and two transactions before the window. May 2025
// is quiet; a transfer and another portfolio's spending count nothing.
std::vector<LedgerTransaction> cashHistory() {
  LedgerTransaction transfer = ledgerTransaction(5, 1, QDate(2025, 8, 2), TransactionType::transfer, "40");
  transfer.transferAccountId = 2;
  return {
      ledgerTransaction(1, 1, QDate(2024, 12, 1), TransactionType::deposit, "1000"),
      ledgerTransaction(2, 1, QDate(2025, 2, 1), TransactionType::withdrawal, "50"),
      ledgerTransaction(3, 1, QDate(2025, 4, 20), TransactionType::deposit, "200"),
      ledgerTransaction(4, 2, QDate(2025, 6, 3), TransactionType::withdrawal, "300"),
      transfer,
      ledgerTransaction(6, 9, QDate(2025, 9, 9), TransactionType::withdrawal, "77"),
  };
}

const CashflowPoint& pointOf(const std::vector<CashflowPoint>& points, const char* label) {
  for (const CashflowPoint& point : points) {
    if (point.label == QLatin1String(label)) return point;
  }
  throw std::runtime_error(std::string("no point ") + label);
}

TEST(NetWorthTrend, WithoutInvestmentsEachPointIsItsMonthEndsBalanceAndTheLastTheTotal) {
  const DashboardFigures figures = computeDashboardFigures(snapshotOf(
      {account(1, std::nullopt, "100"), account(2, std::nullopt, "10")}, cashHistory(), kFiguresNow));
  const std::vector<CashflowPoint>& trend = figures.activity.netWorthTrend;
  ASSERT_EQ(trend.size(), 13U);
  // 100 + 10 + 1000 - 50 + 200 - 300.
  EXPECT_EQ(trend.back().opening, dec("960"));
  EXPECT_EQ(figures.ledger.summary.total, std::optional<Decimal>(dec("960")));
  EXPECT_EQ(pointOf(trend, "2025-03").opening, dec("1060"));
  EXPECT_EQ(pointOf(trend, "2025-04").opening, dec("1260"));
  // A quiet month keeps its point, carrying the balance before it.
  EXPECT_TRUE(pointOf(trend, "2025-05").amount.isZero());
  EXPECT_EQ(pointOf(trend, "2025-05").opening, dec("1260"));
  EXPECT_EQ(pointOf(trend, "2025-06").opening, dec("960"));
  EXPECT_EQ(pointOf(trend, "2025-08").opening, dec("960"));
}

TEST(NetWorthTrend, HoldingsAreValuedAtEachMonthEndsPricesAndTheLastPointIsStillTheTotal) {
  DashboardSnapshot snapshot =
      snapshotOf({account(1, std::nullopt, "100"), account(2, std::nullopt, "10")}, cashHistory(), kFiguresNow);
  // Ten shares bought in October for 500, priced 50, then 60 in November
  // and 70 in January: 700 today.
  auto history = std::make_shared<InvestmentHistory>();
  Investment fund;
  fund.id = 1;
  fund.symbol = QStringLiteral("FUND");
  history->investments = std::make_shared<const std::vector<Investment>>(std::vector{fund});
  InvestmentTransaction buy;
  buy.id = 1;
  buy.investmentId = 1;
  buy.accountId = 2;
  buy.date = QDate(2025, 10, 10);
  buy.type = code(InvestmentTransactionType::buy);
  buy.count = dec("10");
  buy.price = dec("50");
  history->trades = std::make_shared<const std::vector<InvestmentTransaction>>(std::vector{buy});
  const auto price = [](qint64 id, QDate day, const char* value) {
    InvestmentPrice row;
    row.id = id;
    row.investmentId = 1;
    row.date = day;
    row.price = dec(value);
    return row;
  };
  history->prices = std::make_shared<const std::vector<InvestmentPrice>>(std::vector{
      price(3, QDate(2026, 1, 5), "70"), price(2, QDate(2025, 11, 20), "60"), price(1, QDate(2025, 10, 10), "50")});
  history->cashPaid = {{1, dec("500")}};
  snapshot.activity.investments = history;
  snapshot.holdings = {{2, dec("700")}};
  std::vector<LedgerTransaction> withCashLeg = snapshot.transactions->toVector();
  withCashLeg.push_back(ledgerTransaction(8, 2, QDate(2025, 10, 10), TransactionType::withdrawal, "500"));
  snapshot.transactions = std::make_shared<const SharedRows<LedgerTransaction>>(std::move(withCashLeg));

  const DashboardFigures figures = computeDashboardFigures(snapshot);
  const std::vector<CashflowPoint>& trend = figures.activity.netWorthTrend;
  ASSERT_EQ(trend.size(), 13U);
  // Cash 460 and the holdings at 700.
  EXPECT_EQ(figures.ledger.summary.total, std::optional<Decimal>(dec("1160")));
  EXPECT_EQ(trend.back().opening, dec("1160"));
  EXPECT_EQ(pointOf(trend, "2025-09").opening, dec("960"));            // nothing held yet
  EXPECT_EQ(pointOf(trend, "2025-10").opening, dec("460") + dec("500"));  // at 50
  EXPECT_EQ(pointOf(trend, "2025-11").opening, dec("460") + dec("600"));  // at 60
  // December is quiet: November's cash and November's price still.
  EXPECT_EQ(pointOf(trend, "2025-12").opening, dec("1060"));
  EXPECT_EQ(pointOf(trend, "2026-01").opening, dec("460") + dec("700"));
  // The flows of the cash-flow card leave the investment's value out.
  EXPECT_EQ(pointOf(figures.activity.lastTwelveMonths, "2025-10").amount, dec("-500"));
}

TEST(NetWorthTrend, TheMonthEndsAreValuedAnewWhenTheRatesChange) {
  // Ten shares of a fund priced in currency 2, held in an account in the
  // base currency 1, bought in October for 100 of the base.
  DashboardSnapshot snapshot = snapshotOf(
      {account(1, 1, "100"), account(2, 1, "1000")},
                 {ledgerTransaction(1, 2, QDate(2025, 10, 10), TransactionType::withdrawal, "100")}, kFiguresNow);
  snapshot.baseCurrencyId = 1;
  auto history = std::make_shared<InvestmentHistory>();
  Investment fund;
  fund.id = 1;
  fund.currencyId = 2;
  history->investments = std::make_shared<const std::vector<Investment>>(std::vector{fund});
  InvestmentTransaction buy;
  buy.id = 1;
  buy.investmentId = 1;
  buy.accountId = 2;
  buy.date = QDate(2025, 10, 10);
  buy.type = code(InvestmentTransactionType::buy);
  buy.count = dec("10");
  buy.price = dec("5");
  history->trades = std::make_shared<const std::vector<InvestmentTransaction>>(std::vector{buy});
  InvestmentPrice price;
  price.id = 1;
  price.investmentId = 1;
  price.date = QDate(2025, 10, 10);
  price.price = dec("5");
  history->prices = std::make_shared<const std::vector<InvestmentPrice>>(std::vector{price});
  history->cashPaid = {{1, dec("100")}};
  snapshot.activity.investments = history;

  struct Case {
    const char* rate;
    const char* held;  // ten shares at 5 of currency 2
  };
  for (const Case& c : {Case{"2", "100"}, Case{"3", "150"}, Case{"2", "100"}}) {
    SCOPED_TRACE(c.rate);
    snapshot.rates = {FxRate{2, 1, dec(c.rate), QDate(2026, 3, 1)}};
    snapshot.holdings = {{2, dec(c.held)}};
    const DashboardFigures figures = computeDashboardFigures(snapshot);
    ASSERT_EQ(figures.activity.netWorthTrend.size(), 13U);
    EXPECT_EQ(pointOf(figures.activity.netWorthTrend, "2025-09").opening, dec("1100"));
    EXPECT_EQ(pointOf(figures.activity.netWorthTrend, "2025-10").opening, dec("1000") + dec(c.held));
    EXPECT_EQ(figures.activity.netWorthTrend.back().opening, dec("1000") + dec(c.held));
  }
}

TEST(NetWorthTrend, NoneForSeveralCurrenciesWithoutABase) {
  DashboardSnapshot snapshot = snapshotOf({account(1, 1, "100"), account(2, 2, "10")}, cashHistory(), kFiguresNow);
  EXPECT_TRUE(computeDashboardFigures(snapshot).activity.netWorthTrend.empty());

  // With a base, converted: 2 units of the base for each of currency 2.
  snapshot.baseCurrencyId = 1;
  snapshot.rates = {FxRate{2, 1, dec("2"), QDate(2026, 3, 1)}};
  const DashboardFigures figures = computeDashboardFigures(snapshot);
  ASSERT_EQ(figures.activity.netWorthTrend.size(), 13U);
  // Account 1: 100 + 1000 - 50 + 200 - 40 = 1210; account 2: (10 - 300 + 40) × 2.
  EXPECT_EQ(figures.activity.netWorthTrend.back().opening, dec("710"));
  // Worked back through the flows in the base: -600 in June, +200 in April.
  EXPECT_EQ(pointOf(figures.activity.netWorthTrend, "2025-05").opening, dec("1310"));
}

}  // namespace
}  // namespace pv
