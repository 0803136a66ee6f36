#include <gtest/gtest.h>

#include <QTime>

#include "core/tests/test_values.h"
#include "database/access/transactions/transaction_reads.h"
#include "schedule/schedule_prefill.h"

namespace pv {
namespace {

using testing::day;

QDateTime at(const char* date, int hour = 12) { return QDateTime(day(date), QTime(hour, 0)); }

TEST(SchedulePrefill, TheStartDayIsTheFirstMonthlyDayAfterToday) {
  struct Case {
    const char* transaction;
    const char* now;
    int hour;
    const char* proposed;
  };
  const Case cases[] = {
      {"2024-01-31", "2024-03-10", 12, "2024-03-31"},  // a month end clamps, then comes back
      {"2024-03-12", "2024-03-10", 12, "2024-03-12"},  // later this month
      {"2024-03-10", "2024-03-10", 12, "2024-04-10"},  // today itself is not after today
      {"2024-03-10", "2024-03-10", 23, "2024-04-10"},  // late in the day is still today
      {"2024-03-10", "2024-03-10", 0, "2024-04-10"},
      {"2024-06-05", "2024-03-10", 12, "2024-06-05"},  // a future transaction proposes its own day
      {"2023-01-29", "2024-02-28", 12, "2024-02-29"},  // the leap day of a 29th
      {"2023-12-31", "2024-02-29", 12, "2024-03-31"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstMonthlyDateAfter(day(c.transaction), at(c.now, c.hour)), day(c.proposed))
        << c.transaction << " on " << c.now;
  }
}

TEST(SchedulePrefill, ARowGivesItsAbsoluteAmountsNamesLinesAndTags) {
  HydratedTransaction transfer;
  transfer.transaction.accountId = 3;
  transfer.transaction.date = day("2024-01-31");
  transfer.transaction.type = code(TransactionType::transfer);
  transfer.transaction.amount = *Decimal::parse(QStringLiteral("-100.50"));
  transfer.transaction.transferAccountId = 4;
  transfer.transaction.transferAmount = *Decimal::parse(QStringLiteral("-90"));
  transfer.transaction.comment = QStringLiteral("Savings");
  transfer.payeeName = QStringLiteral("Bank");
  transfer.categoryName = QStringLiteral("Moves");
  const std::vector<SplitDraft> lines = {{.categoryId = 7, .amount = *Decimal::parse(QStringLiteral("-20"))}};

  const SchedulePrefill made = SchedulePrefill::fromRow(transfer, lines, {5, 6}, at("2024-03-10"));
  EXPECT_EQ(made, (SchedulePrefill{.accountId = 3,
                                   .type = TransactionType::transfer,
                                   .amount = *Decimal::parse(QStringLiteral("100.50")),
                                   .date = day("2024-03-31"),
                                   .payeeName = QStringLiteral("Bank"),
                                   .categoryName = QStringLiteral("Moves"),
                                   .comment = QStringLiteral("Savings"),
                                   .transferAccountId = 4,
                                   .transferAmount = *Decimal::parse(QStringLiteral("90")),
                                   .lines = lines,
                                   .tagIds = {5, 6}}));

  HydratedTransaction deposit;
  deposit.transaction.accountId = 1;
  deposit.transaction.date = day("2024-03-12");
  deposit.transaction.type = code(TransactionType::deposit);
  deposit.transaction.amount = *Decimal::parse(QStringLiteral("12.5"));
  const SchedulePrefill plain = SchedulePrefill::fromRow(deposit, {}, {}, at("2024-03-10"));
  EXPECT_EQ(plain.type, TransactionType::deposit);
  EXPECT_EQ(plain.amount, *Decimal::parse(QStringLiteral("12.5")));
  EXPECT_EQ(plain.date, day("2024-03-12"));
  EXPECT_EQ(plain.transferAccountId, std::nullopt);
  EXPECT_EQ(plain.transferAmount, std::nullopt);
  EXPECT_TRUE(plain.lines.empty());
  EXPECT_TRUE(plain.payeeName.isEmpty());
}

}  // namespace
}  // namespace pv
