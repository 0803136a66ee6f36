#include "reports/months/cashflow_series.h"

#include <gmock/gmock.h>

#include "reports/conversion/base_converter.h"
#include "reports/tests/report_row_printers.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using reports_testing::money;
using reports_testing::ledgerWithAccounts;
using reports_testing::plainConverter;
using reports_testing::TestLedger;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr qint64 kCashflowChecking = 1;
constexpr qint64 kCashflowSavings = 2;
constexpr qint64 kCashflowOutside = 3;
constexpr qint64 kCashflowGroceries = 10;

TestLedger ledgerWithOutsider() { return ledgerWithAccounts({kCashflowChecking, kCashflowSavings, kCashflowOutside}); }

TransferSides sidesInside(std::unordered_set<qint64> ids) { return TransferSides(std::move(ids)); }

CashflowPoint point(QDate date, const char* label, const char* amount, const char* running) {
  return CashflowPoint{date, QString::fromUtf8(label), money(amount), money(running)};
}

TEST(CashflowSeries, DailyBucketsRunTheBalanceFromTheOpening) {
  TestLedger ledger = ledgerWithOutsider();
  ledger.deposit(kCashflowChecking, "200", QDate(2026, 2, 27));
  ledger.withdrawal(kCashflowChecking, "50", QDate(2026, 3, 1));
  ledger.withdrawal(kCashflowChecking, "999", QDate(2026, 3, 2));  // after the range
  BaseConverter converter = plainConverter(ledger);
  const DateRange range(QDate(2026, 2, 27), QDate(2026, 3, 1));
  EXPECT_THAT(cashflowSeries(ledger.transactions, ledger.splits, range, converter, {.opening = money("1000")}),
              ElementsAre(point(QDate(2026, 2, 27), "2/27", "200", "1200"), point(QDate(2026, 2, 28), "2/28", "0", "1200"),
                          point(QDate(2026, 3, 1), "3/1", "-50", "1150")));
  const std::vector<CashflowPoint> labelled = cashflowSeries(
      ledger.transactions, ledger.splits, range, converter,
      {.dayLabel = [](QDate d) { return d.toString(QStringLiteral("dd.MM.")); }});
  ASSERT_EQ(labelled.size(), 3U);
  EXPECT_EQ(labelled[0], point(QDate(2026, 2, 27), "27.02.", "200", "200"));
}

TEST(CashflowSeries, MonthlyAcrossAYearEndKeepsEmptyMonths) {
  TestLedger ledger = ledgerWithOutsider();
  ledger.withdrawal(kCashflowChecking, "10", QDate(2025, 11, 2));  // before the range's first day, in its first month
  ledger.deposit(kCashflowChecking, "300", QDate(2026, 1, 31));
  ledger.deposit(kCashflowChecking, "5", QDate(2026, 2, 1));  // past the last month
  BaseConverter converter = plainConverter(ledger);
  const DateRange range(QDate(2025, 11, 15), QDate(2026, 1, 10));
  EXPECT_THAT(cashflowSeries(ledger.transactions, ledger.splits, range, converter),
              ElementsAre(point(QDate(2025, 11, 1), "2025-11", "-10", "-10"),
                          point(QDate(2025, 12, 1), "2025-12", "0", "-10"),
                          point(QDate(2026, 1, 1), "2026-01", "300", "290")));
  // No transactions: still every bucket.
  EXPECT_THAT(cashflowSeries({}, {}, range, converter, {.opening = money("7")}),
              ElementsAre(point(QDate(2025, 11, 1), "2025-11", "0", "7"), point(QDate(2025, 12, 1), "2025-12", "0", "7"),
                          point(QDate(2026, 1, 1), "2026-01", "0", "7")));
  EXPECT_THAT(cashflowSeries({}, {}, DateRange(QDate(2026, 1, 2), QDate(2026, 1, 1)), converter), IsEmpty());
}

TEST(CashflowSeries, TransfersCountTheSidesInsideTheReport) {
  TestLedger ledger = ledgerWithOutsider();
  const QDate day(2026, 3, 10);
  ledger.transfer(kCashflowChecking, kCashflowSavings, "100", day);
  ledger.transfer(kCashflowOutside, kCashflowChecking, "40", day).transferAmount = money("-45");  // arrives as 45
  // A split deposit into checking: 30 of income and 70 taken from savings.
  const qint64 split = ledger.deposit(kCashflowChecking, "100", day).id;
  ledger.line(split, kCashflowGroceries, "30");
  ledger.transferLine(split, kCashflowSavings, "70");
  BaseConverter converter = plainConverter(ledger);
  const DateRange range(day, day);
  struct Case {
    const char* name;
    std::optional<TransferSides> sides;
    const char* amount;
  };
  const Case cases[] = {
      {"transfers excluded", std::nullopt, "30"},
      // checking and savings cancel out; the outside transfer arrives
      {"checking and savings", sidesInside({kCashflowChecking, kCashflowSavings}), "75"},
      {"checking alone", sidesInside({kCashflowChecking}), "45"},  // -100 + 45 + 30 + 70
      {"savings alone", sidesInside({kCashflowSavings}), "30"},    // +100 - 70, the income line not its own
      // 40 leaves, 45 arrives
      {"all three", sidesInside({kCashflowChecking, kCashflowSavings, kCashflowOutside}), "35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CashflowPoint> points =
        cashflowSeries(ledger.transactions, ledger.splits, range, converter, {.transfers = c.sides});
    ASSERT_EQ(points.size(), 1U);
    EXPECT_EQ(points[0].amount, money(c.amount));
  }
}

TEST(DayCounts, CountsEachTransactionOnceOnItsDayInFirstMetOrder) {
  TestLedger ledger = ledgerWithOutsider();
  const QDate first(2026, 3, 1);
  const QDate second(2026, 3, 2);
  ledger.withdrawal(kCashflowChecking, "1", second);
  const qint64 split = ledger.withdrawal(kCashflowChecking, "3", first).id;
  ledger.line(split, kCashflowGroceries, "1");
  ledger.line(split, kCashflowGroceries, "2");
  ledger.transferLine(split, kCashflowSavings, "0");
  ledger.deposit(kCashflowChecking, "1", second);
  ledger.deposit(kCashflowChecking, "1", QDate(2026, 3, 3));        // after the range
  ledger.transfer(kCashflowOutside, kCashflowSavings, "5", first);  // counts while savings is inside
  ledger.transfer(kCashflowOutside, std::nullopt, "5", first);
  const DateRange range(first, second);

  const DayCounts withSavings = transactionCountsByDay(ledger.transactions, range, sidesInside({kCashflowSavings}));
  EXPECT_THAT(withSavings.entries(), ElementsAre(Pair(second, 2), Pair(first, 2)));
  EXPECT_EQ(withSavings.value(QDate(2026, 3, 3)), 0);
  EXPECT_THAT(transactionCountsByDay(ledger.transactions, range, std::nullopt).entries(),
              ElementsAre(Pair(second, 2), Pair(first, 1)));
  EXPECT_THAT(transactionCountsByDay(ledger.transactions, range, sidesInside({kCashflowOutside})).entries(),
              ElementsAre(Pair(second, 2), Pair(first, 3)));
  EXPECT_THAT(transactionCountsByDay(ledger.transactions, range, sidesInside({kCashflowChecking})).entries(),
              ElementsAre(Pair(second, 2), Pair(first, 1)));
}

}  // namespace
}  // namespace pv
