#include <gtest/gtest.h>

#include <QTime>

#include <vector>

#include "core/enums.h"
#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "database/access/register/register_bills.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/schema/schedule_children.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/values/register/register_lines.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

constexpr qint64 kBillBase = qint64{1} << 32;

QDateTime atNoon(const char* on) { return QDateTime(day(on), QTime(12, 0)); }

ScheduledTransaction monthlyBill(qint64 id, qint64 account, TransactionType type, const char* next, const char* amount) {
  ScheduledTransaction schedule;
  schedule.id = id;
  schedule.accountId = account;
  schedule.type = code(type);
  schedule.amount = dec(amount);
  schedule.frequencyCode = code(FrequencyType::oneMonth);
  schedule.anchorDate = day(next);
  schedule.nextDate = day(next);
  schedule.comment = QStringLiteral("schedule %1").arg(id);
  return schedule;
}

std::vector<QDate> datesOf(const std::vector<BillOccurrence>& bills) {
  std::vector<QDate> dates;
  for (const BillOccurrence& bill : bills) dates.push_back(bill.date);
  return dates;
}

TEST(FutureBills, TheHorizonKeepsTheDayOfMonthWhereTheMonthHasIt) {
  struct Case {
    const char* today;
    int months;
    const char* horizon;
  };
  const Case cases[] = {
      {"2024-01-31", 1, "2024-02-29"},
      {"2024-12-10", 1, "2025-01-10"},
      {"2024-03-15", 12, "2025-03-15"},
      {"2024-08-31", 18, "2026-02-28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today);
    EXPECT_EQ(futureBillsHorizon(atNoon(c.today), c.months), day(c.horizon));
  }
}

TEST(FutureBills, AnAccountsOwnScheduleGivesItsDatesThroughTheHorizon) {
  const std::vector<ScheduledTransaction> schedules = {monthlyBill(1, 7, TransactionType::withdrawal, "2024-03-10", "-40")};
  EXPECT_TRUE(billOccurrences(7, 0, schedules, nullptr, atNoon("2024-02-15")).empty());
  EXPECT_EQ(datesOf(billOccurrences(7, 1, schedules, nullptr, atNoon("2024-02-15"))),
            std::vector<QDate>{day("2024-03-10")});
  const std::vector<BillOccurrence> two = billOccurrences(7, 2, schedules, nullptr, atNoon("2024-02-15"));
  EXPECT_EQ(datesOf(two), (std::vector<QDate>{day("2024-03-10"), day("2024-04-10")}));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].withdrawal, dec("40"));
  EXPECT_EQ(two[0].deposit, Decimal());
  EXPECT_EQ(two[0].comment, QStringLiteral("schedule 1"));
  EXPECT_FALSE(two[0].notWorkedOut);
  // `before` stops at the first date on or after it.
  BillOccurrenceOptions options;
  options.before = day("2024-04-10");
  EXPECT_EQ(datesOf(billOccurrences(7, 2, schedules, nullptr, atNoon("2024-02-15"), options)),
            std::vector<QDate>{day("2024-03-10")});
  // Other accounts' schedules and deleted ones give nothing.
  EXPECT_TRUE(billOccurrences(8, 2, schedules, nullptr, atNoon("2024-02-15")).empty());
  std::vector<ScheduledTransaction> deleted = schedules;
  deleted[0].deletedAt = StoredMoment(atNoon("2024-02-01"));
  EXPECT_TRUE(billOccurrences(7, 2, deleted, nullptr, atNoon("2024-02-15")).empty());
}

TEST(FutureBills, TransfersAreDepositsOfTheirTransferAmountWhereTheyArrive) {
  ScheduledTransaction transfer = monthlyBill(3, 1, TransactionType::transfer, "2024-03-01", "-100");
  transfer.transferAccountId = 2;
  transfer.transferAmount = dec("90");
  transfer.payeeId = 5;
  ScheduledTransaction plain = transfer;
  plain.id = 4;
  plain.transferAmount.reset();
  const std::vector<ScheduledTransaction> schedules = {transfer, plain};

  const std::vector<BillOccurrence> arriving = billOccurrences(2, 1, schedules, nullptr, atNoon("2024-02-15"));
  ASSERT_EQ(arriving.size(), 2u);
  EXPECT_EQ(arriving[0].deposit, dec("90"));
  EXPECT_EQ(arriving[1].deposit, dec("100"));  // no transfer amount: its amount
  EXPECT_TRUE(arriving[0].incoming);
  EXPECT_EQ(arriving[0].otherAccountId, std::optional<qint64>(1));
  EXPECT_EQ(arriving[0].payeeId, std::nullopt);

  const std::vector<BillOccurrence> leaving = billOccurrences(1, 1, schedules, nullptr, atNoon("2024-02-15"));
  ASSERT_EQ(leaving.size(), 2u);
  EXPECT_EQ(leaving[0].withdrawal, dec("100"));
  EXPECT_FALSE(leaving[0].incoming);
  EXPECT_TRUE(leaving[0].isTransfer);
  EXPECT_EQ(leaving[0].otherAccountId, std::optional<qint64>(2));
}

TEST(FutureBills, ASplitLineOfAnotherAccountArrivesAsItsOwnLine) {
  ScheduledTransaction split = monthlyBill(6, 1, TransactionType::withdrawal, "2024-03-05", "-70");
  split.categoryId = 9;
  ScheduleChildren children;
  ScheduleChildLine groceries;
  groceries.amount = dec("-50");
  groceries.categoryUid = QStringLiteral("cat");
  ScheduleChildLine saving;
  saving.amount = dec("-20");
  saving.transferAccountUid = QStringLiteral("savings");
  saving.comment = QStringLiteral("to savings");
  children.lines = {groceries, saving};
  split.children = writeScheduleChildren(children);
  BillOccurrenceOptions options;
  options.accountIdByUid.insert(QStringLiteral("savings"), 2);

  const std::vector<BillOccurrence> bills = billOccurrences(2, 1, {split}, nullptr, atNoon("2024-02-15"), options);
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(bills[0].lineIndex, 2);
  EXPECT_EQ(bills[0].deposit, dec("20"));
  EXPECT_TRUE(bills[0].isTransfer && bills[0].incoming);
  EXPECT_EQ(bills[0].otherAccountId, std::optional<qint64>(1));
  EXPECT_EQ(bills[0].categoryId, std::nullopt);
  EXPECT_EQ(bills[0].comment, QStringLiteral("to savings"));
  EXPECT_FALSE(bills[0].isSplit);
  // Without the uid's mapping nothing arrives; in its own account it is split.
  EXPECT_TRUE(billOccurrences(2, 1, {split}, nullptr, atNoon("2024-02-15")).empty());
  const std::vector<BillOccurrence> own = billOccurrences(1, 1, {split}, nullptr, atNoon("2024-02-15"), options);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].isSplit);
  EXPECT_EQ(own[0].categoryId, std::optional<qint64>(9));
  EXPECT_EQ(own[0].payeeId, std::nullopt);
}

TEST(FutureBills, AFormulaWithoutASourceMovesNothingAndBillsSortByDateScheduleAndLine) {
  ScheduledTransaction formula = monthlyBill(9, 1, TransactionType::deposit, "2024-03-01", "12");
  formula.amountExpression = QStringLiteral("BALANCE()");
  const ScheduledTransaction early = monthlyBill(8, 1, TransactionType::deposit, "2024-03-01", "5");
  const ScheduledTransaction later = monthlyBill(2, 1, TransactionType::deposit, "2024-03-02", "5");
  const std::vector<BillOccurrence> bills =
      billOccurrences(1, 1, {formula, later, early}, nullptr, atNoon("2024-02-15"));
  ASSERT_EQ(bills.size(), 3u);
  EXPECT_EQ(bills[0].scheduleId, 8);
  EXPECT_EQ(bills[1].scheduleId, 9);
  EXPECT_TRUE(bills[1].notWorkedOut);
  EXPECT_EQ(bills[1].deposit, Decimal());
  EXPECT_EQ(bills[1].withdrawal, Decimal());
  EXPECT_EQ(bills[2].scheduleId, 2);
  EXPECT_EQ(bills[0].deposit, dec("5"));

  // A source works the formula out for each day; the stored amount is not used.
  struct DaySource final : ScheduleAmountSource {
    ScheduleWorkedOut workedOut(const ScheduledTransaction&, QDate on) override {
      ScheduleWorkedOut out;
      out.fromFormula = true;
      out.amount = Decimal::fromUnscaled(on.day(), 0);
      return out;
    }
  } source;
  const std::vector<BillOccurrence> worked = billOccurrences(1, 1, {formula}, &source, atNoon("2024-02-15"));
  ASSERT_EQ(worked.size(), 1u);
  EXPECT_FALSE(worked[0].notWorkedOut);
  EXPECT_EQ(worked[0].deposit, dec("1"));
}

TEST(FutureBills, UnreadableChildrenGiveNoSplitLinesAndNoError) {
  ScheduledTransaction split = monthlyBill(6, 1, TransactionType::withdrawal, "2024-03-05", "-70");
  BillOccurrenceOptions options;
  options.accountIdByUid.insert(QStringLiteral("savings"), 2);
  for (const char* stored : {"not json", R"({"s":[{"a":"abc","x":"savings"}]})", R"({"s":[{"x":"savings"}]})"}) {
    SCOPED_TRACE(stored);
    split.children = QString::fromLatin1(stored);
    EXPECT_TRUE(billOccurrences(2, 1, {split}, nullptr, atNoon("2024-02-15"), options).empty());
    const std::vector<BillOccurrence> own = billOccurrences(1, 1, {split}, nullptr, atNoon("2024-02-15"), options);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_FALSE(own[0].isSplit);
    EXPECT_EQ(own[0].withdrawal, dec("70"));
  }
  split.children = QStringLiteral(R"({"s":[{"a":"-20","x":"savings","c":null}]})");
  const std::vector<BillOccurrence> arriving = billOccurrences(2, 1, {split}, nullptr, atNoon("2024-02-15"), options);
  ASSERT_EQ(arriving.size(), 1u);
  EXPECT_EQ(arriving[0].deposit, dec("20"));
  EXPECT_EQ(arriving[0].comment, QString());
}

TEST(FutureBills, SchedulesDueTodayOrEarlierCountAsDue) {
  const std::vector<ScheduledTransaction> schedules = {
      monthlyBill(1, 1, TransactionType::withdrawal, "2024-02-14", "1"),
      monthlyBill(2, 1, TransactionType::withdrawal, "2024-02-15", "1"),
      monthlyBill(3, 1, TransactionType::withdrawal, "2024-02-16", "1"),
  };
  EXPECT_EQ(dueScheduleCount(schedules, atNoon("2024-02-15")), 2);
  // Just after midnight the day is already today's.
  EXPECT_EQ(dueScheduleCount(schedules, QDateTime(day("2024-02-16"), QTime(0, 0, 1))), 3);
  EXPECT_EQ(dueScheduleCount({}, atNoon("2024-02-15")), 0);
}

TEST(FutureBills, BillLinesJoinTheTransactionLinesWithoutACopy) {
  const auto line = [](qint64 id) {
    RegisterRow row;
    row.id = id;
    return row;
  };
  const RegisterRowList rows = std::make_shared<const std::vector<RegisterRow>>(std::vector{line(1), line(2)});
  const RegisterRowList bills =
      std::make_shared<const std::vector<RegisterRow>>(std::vector{line(kBillBase + 1), line(kBillBase + 2)});
  const auto ids = [](const RegisterLines& lines) {
    std::vector<qint64> out;
    for (std::size_t i = 0; i < lines.size(); ++i) out.push_back(lines[i].id);
    return out;
  };
  const RegisterLines after = RegisterLines::joined(rows, bills, false);
  EXPECT_EQ(ids(after), (std::vector<qint64>{1, 2, kBillBase + 1, kBillBase + 2}));
  const RegisterLines reversed(bills, std::make_shared<const std::vector<std::size_t>>(std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(ids(RegisterLines::joined(rows, reversed, true)), (std::vector<qint64>{kBillBase + 2, kBillBase + 1, 1, 2}));
  // The same parts are the same lines; no bills give the lines themselves.
  EXPECT_EQ(after, RegisterLines::joined(rows, bills, false));
  EXPECT_FALSE(after == RegisterLines::joined(rows, bills, true));
  EXPECT_EQ(RegisterLines::joined(rows, RegisterLines(), false), RegisterLines(rows));
  EXPECT_EQ(ids(RegisterLines::joined(RegisterLines(), bills, false)), (std::vector<qint64>{kBillBase + 1, kBillBase + 2}));
}

}  // namespace
}  // namespace pv
