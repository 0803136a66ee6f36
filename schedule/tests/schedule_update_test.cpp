#include "schedule/editing/schedule_update.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tests/qt_printing.h"
#include "schedule_save_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

TEST(ScheduleUpdateAsk, OnlyAChangedAmountOrReceivingAccountOfAFixedScheduleIsAsked) {
  ScheduledTransaction bill;
  bill.type = code(TransactionType::withdrawal);
  bill.amount = dec("80.00");
  bill.nextDate = day("2024-04-10");
  ScheduledTransaction move;
  move.type = code(TransactionType::transfer);
  move.amount = dec("100.00");
  move.transferAccountId = 2;
  move.nextDate = day("2024-04-10");
  ScheduledTransaction formula = bill;
  formula.amountExpression = QStringLiteral("Balance(\"Cash\")");

  const auto entered = [](TransactionType type, const char* amount, std::optional<const char*> received = {},
                          std::optional<qint64> to = {}, bool finished = false) {
    OccurrenceChange e;
    e.type = type;
    e.amount = dec(amount);
    if (received) e.transferAmount = dec(*received);
    e.transferAccountId = to;
    e.finished = finished;
    return e;
  };
  using Ask = ScheduleUpdateAsk;
  using TT = TransactionType;
  struct Case {
    const char* name;
    const ScheduledTransaction& schedule;
    OccurrenceChange entry;
    std::optional<Ask> ask;
  };
  const Case cases[] = {
      {"same amount", bill, entered(TT::withdrawal, "80"), std::nullopt},
      {"another amount", bill, entered(TT::withdrawal, "85.00"), Ask::amount},
      {"another type", bill, entered(TT::deposit, "85.00"), std::nullopt},
      {"the last payment", bill, entered(TT::withdrawal, "85.00", {}, {}, true), std::nullopt},
      {"a transfer as it was", move, entered(TT::transfer, "100", "100", 2), std::nullopt},
      {"less arriving", move, entered(TT::transfer, "100", "90", 2), Ask::amount},
      {"another target", move, entered(TT::transfer, "100", "100", 3), Ask::account},
      {"no target now", move, entered(TT::transfer, "100", "100", std::nullopt), Ask::account},
      {"both", move, entered(TT::transfer, "120", "120", 3), Ask::both},
      {"a formula schedule", formula, entered(TT::withdrawal, "85.00"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scheduleUpdateAsk(c.schedule, c.entry), c.ask) << c.name;
  }
}

TEST(ScheduleUpdateFrom, WritesOnlyWhatTheAskNamesAndTheEnteredLines) {
  testing::ScheduleSaveDocument doc;
  ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
      1, code(TransactionType::transfer), dec("100"), code(FrequencyType::oneMonth), day("2030-03-15"),
      day("2030-03-15"));
  row.transferAccountId = std::optional<qint64>(2);
  row.comment = QStringLiteral("Savings");
  const qint64 id = addScheduledTransaction(doc.db(), row).result();
  const auto stored = [&] { return getScheduledTransaction(doc.db(), id).result(); };
  const ScheduledTransaction before = stored();
  OccurrenceChange entered;
  entered.type = TransactionType::transfer;
  entered.amount = dec("100");
  entered.transferAmount = dec("90");
  entered.transferAccountId = 2;
  updateScheduleFrom(doc.db(), before, ScheduleUpdateAsk::amount, entered).waitForFinished();
  ScheduledTransaction after = stored();
  EXPECT_EQ(after.amount, dec("100"));
  EXPECT_EQ(after.transferAmount, dec("90"));
  EXPECT_EQ(after.transferAccountId, 2);
  EXPECT_EQ(after.nextDate, before.nextDate);
  EXPECT_EQ(after.comment, QStringLiteral("Savings"));

  entered.transferAccountId = 3;
  entered.transferAmount = dec("70");
  entered.lines = {SplitDraft{.categoryId = 1, .amount = dec("100")}};
  updateScheduleFrom(doc.db(), after, ScheduleUpdateAsk::account, entered).waitForFinished();
  after = stored();
  EXPECT_EQ(after.transferAccountId, 3);
  EXPECT_EQ(after.transferAmount, dec("90")) << "only the account was asked about";
  EXPECT_EQ(after.children, QStringLiteral("{\"s\":[{\"a\":\"100\",\"k\":\"k1\"}]}"));
}

}  // namespace
}  // namespace pv
