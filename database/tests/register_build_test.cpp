#include <gtest/gtest.h>

#include <QDateTime>

#include <map>
#include <vector>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/access/register/register_rows.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::kChecking;
using testing::kSavings;

Transaction posted(qint64 id, const char* on, TransactionType type, const char* amount, qint64 account = kChecking) {
  return Transaction{.id = id, .accountId = account, .date = day(on), .type = code(type), .amount = dec(amount)};
}

Transaction withState(Transaction t, TransactionState state) {
  t.state = code(state);
  return t;
}

std::vector<qint64> builtIds(const RegisterData& data) {
  std::vector<qint64> ids;
  for (const RegisterRow& r : *data.rows) ids.push_back(r.id);
  return ids;
}

std::vector<QString> balancesOf(const RegisterData& data) {
  std::vector<QString> balances;
  for (const RegisterRow& r : *data.rows) balances.push_back(r.balance.toString());
  return balances;
}

TEST(BuildRegister, NoTransactionsKeepsTheOpeningBalanceAndCarriesItIntoBills) {
  RegisterInputs inputs;
  inputs.bills = {BillOccurrence{.scheduleId = 4, .date = day("2024-05-01"), .withdrawal = dec("30")},
                  BillOccurrence{.scheduleId = 5, .date = day("2024-05-02"), .notWorkedOut = true}};
  const RegisterData data = buildRegister(dec("100"), {}, kChecking, inputs);
  EXPECT_TRUE(data.rows->empty());
  EXPECT_EQ(data.summary, (RegisterSummary{dec("100"), dec("100"), Decimal(), Decimal(), Decimal()}));
  ASSERT_EQ(data.bills->size(), 2u);
  EXPECT_EQ(data.bills->at(0).balance, dec("70"));
  EXPECT_EQ(data.bills->at(1).balance, dec("70"));
  EXPECT_TRUE(data.bills->at(1).billNotWorkedOut);
  EXPECT_TRUE(data.bills->at(0).isBill);
  EXPECT_EQ(data.bills->at(0).id, billRowId(4, day("2024-05-01"), 0));
}

TEST(BuildRegister, OrdersByDayThenIdWithSplitTransfersFirst) {
  Transaction split12 = posted(-12, "2024-03-01", TransactionType::transfer, "1", kSavings);
  split12.transferAccountId = kChecking;
  Transaction split9 = split12;
  split9.id = -9;
  const RegisterData data = buildRegister(
      Decimal(),
      {posted(7, "2024-03-01", TransactionType::deposit, "1"), split9,
       posted(5, "2024-03-01", TransactionType::deposit, "1"), posted(3, "2024-03-02", TransactionType::deposit, "1"),
       split12},
      kChecking);
  EXPECT_EQ(builtIds(data), (std::vector<qint64>{-12, -9, 5, 7, 3}));
  EXPECT_EQ(balancesOf(data), (std::vector<QString>{"1", "2", "3", "4", "5"}));
}

TEST(BuildRegister, ReadsATransferFromEitherSide) {
  Transaction transfer = posted(8, "2024-03-01", TransactionType::transfer, "-40");
  transfer.transferAccountId = kSavings;
  transfer.transferAmount = dec("39.5");
  transfer.state = code(TransactionState::cleared);
  const RegisterInputs inputs{.accountNames = {{kChecking, "Checking"}, {kSavings, "Savings"}}};

  const RegisterRow out = buildRegister(Decimal(), {transfer}, kChecking, inputs).rows->front();
  EXPECT_EQ(out.payee, "Transfer to Savings");
  EXPECT_EQ(out.withdrawal, dec("40"));
  EXPECT_EQ(out.deposit, Decimal());
  EXPECT_EQ(out.state, TransactionState::cleared);
  EXPECT_EQ(out.otherAccountId, kSavings);
  EXPECT_FALSE(out.incoming);

  const RegisterData there = buildRegister(Decimal(), {transfer}, kSavings, inputs);
  const RegisterRow in = there.rows->front();
  EXPECT_EQ(in.payee, "Transfer from Checking");
  EXPECT_EQ(in.deposit, dec("39.5"));
  EXPECT_EQ(in.state, TransactionState::uncleared);  // no transfer state
  EXPECT_EQ(in.otherAccountId, kChecking);
  EXPECT_EQ(in.otherAccountName, "Checking");
  EXPECT_TRUE(in.incoming);
  EXPECT_EQ(there.summary.uncleared, dec("39.5"));

  transfer.transferAmount.reset();
  EXPECT_EQ(buildRegister(Decimal(), {transfer}, kSavings).rows->front().deposit, dec("40"));
  // No name for the other account: no trailing blank.
  EXPECT_EQ(buildRegister(Decimal(), {transfer}, kChecking).rows->front().payee, "Transfer to");
  EXPECT_EQ(buildRegister(Decimal(), {transfer}, kChecking).rows->front().otherAccountName, QString());
}

TEST(BuildRegister, HidingReconciledStartsFromTheReconciledTotal) {
  const std::vector<Transaction> rows{
      posted(1, "2024-01-01", TransactionType::deposit, "10"),
      withState(posted(2, "2024-01-05", TransactionType::deposit, "100"), TransactionState::reconciled),
      withState(posted(3, "2024-01-03", TransactionType::withdrawal, "4"), TransactionState::cleared),
      withState(posted(4, "2024-01-04", TransactionType::deposit, "2"), TransactionState::imported)};
  const RegisterData shown = buildRegister(dec("50"), rows, kChecking);
  const RegisterData hidden = buildRegister(dec("50"), rows, kChecking, RegisterInputs{.hideReconciled = true});
  EXPECT_EQ(builtIds(hidden), (std::vector<qint64>{1, 3, 4}));
  EXPECT_EQ(balancesOf(hidden), (std::vector<QString>{"160", "156", "158"}));
  EXPECT_EQ(balancesOf(shown), (std::vector<QString>{"60", "56", "58", "158"}));
  EXPECT_EQ(hidden.summary, shown.summary);
  EXPECT_EQ(shown.summary, (RegisterSummary{dec("158"), dec("150"), dec("-4"), dec("2"), dec("10")}));
}

TEST(BuildRegister, FillsTextsTagsAndSplits) {
  Transaction t = posted(6, "2024-02-01", TransactionType::withdrawal, "12");
  t.payeeId = 30;
  t.categoryId = 40;
  t.number = "101";
  t.comment = "weekly";
  Transaction plain = posted(7, "2024-02-02", TransactionType::withdrawal, "1");
  plain.categoryId = 40;
  RegisterInputs inputs;
  inputs.payeeNames = {{30, "Market"}};
  inputs.categoryNames = {{40, "Food"}};
  inputs.splitTooltips = {{6, "Food   $6.00"}};
  inputs.splitCategoryIds = {{6, {40, 41}}};
  inputs.tagsByTransaction = {{6, {9, 3, 5}}};
  inputs.tagNameById = {{9, "work"}, {3, "home"}};
  inputs.tagColorById = {{3, kDefaultTagColor}, {5, 0xFF112233u}};
  inputs.attachmentTransactionIds = {6};
  const RegisterData data = buildRegister(Decimal(), {t, plain}, kChecking, inputs);
  const RegisterRow& r = data.rows->at(0);
  EXPECT_EQ(r.payee, "Market");
  EXPECT_EQ(r.category, "Split");
  EXPECT_EQ(r.categoryId, std::nullopt);
  EXPECT_EQ(r.payeeId, 30);
  EXPECT_EQ(r.splitTooltip, "Food   $6.00");
  EXPECT_EQ(r.splitCategoryIds, (std::vector<qint64>{40, 41}));
  EXPECT_EQ(r.tagIds, (std::vector<qint64>{9, 3, 5}));
  EXPECT_EQ(r.tagsText, "work, home, ?");
  ASSERT_EQ(r.tags.size(), 3u);
  EXPECT_EQ(r.tags[0], (RegisterTag{3, "home", kDefaultTagColor}));
  EXPECT_EQ(r.tags[1], (RegisterTag{5, "?", 0xFF112233u}));
  EXPECT_EQ(r.tags[2], (RegisterTag{9, "work", kDefaultTagColor}));
  EXPECT_EQ(tagColorOf(r), 0xFF112233u);
  EXPECT_TRUE(r.hasAttachment);
  EXPECT_EQ(r.number, "101");
  EXPECT_EQ(r.comment, "weekly");
  const RegisterRow& p = data.rows->at(1);
  EXPECT_EQ(p.category, "Food");
  EXPECT_EQ(p.categoryId, 40);
  EXPECT_FALSE(p.hasAttachment);
  EXPECT_EQ(tagColorOf(p), std::nullopt);
}

TEST(BuildRegister, UnknownCodesReadAsWithdrawalAndUncleared) {
  Transaction odd = posted(1, "2024-01-01", TransactionType::deposit, "-5");
  odd.type = 77;
  odd.state = 9;
  const RegisterData data = buildRegister(Decimal(), {odd}, kChecking);
  EXPECT_EQ(data.rows->front().withdrawal, dec("5"));
  EXPECT_EQ(data.rows->front().state, TransactionState::uncleared);
  EXPECT_EQ(data.summary.uncleared, dec("-5"));
}

TEST(BuildRegister, BillLinesNameTransfersAndSplits) {
  RegisterInputs inputs;
  inputs.accountNames = {{kSavings, "Savings"}};
  inputs.payeeNames = {{30, "Power"}};
  inputs.bills = {
      BillOccurrence{.scheduleId = 1, .date = day("2024-05-01"), .deposit = dec("5"), .isTransfer = true,
                     .incoming = true, .otherAccountId = kSavings, .payeeId = 30},
      BillOccurrence{.scheduleId = 2, .isSplit = true, .date = day("2024-05-02"), .withdrawal = dec("3"),
                     .payeeId = 30, .categoryId = 40}};
  const RegisterData data = buildRegister(dec("10"), {}, kChecking, inputs);
  const RegisterRow& in = data.bills->at(0);
  EXPECT_EQ(in.payee, "Transfer from Savings");
  EXPECT_EQ(in.payeeId, std::nullopt);
  EXPECT_EQ(in.otherAccountName, "Savings");
  EXPECT_EQ(in.otherAccountId, std::nullopt);
  EXPECT_EQ(in.balance, dec("15"));
  const RegisterRow& split = data.bills->at(1);
  EXPECT_EQ(split.payee, "Power");
  EXPECT_EQ(split.category, "Split");
  EXPECT_EQ(split.categoryId, 40);
  EXPECT_EQ(split.balance, dec("12"));
}

TEST(BillRowId, PacksTheScheduleAboveTransactionIds) {
  const qint64 id = billRowId(77, day("2024-05-01"), 3);
  EXPECT_TRUE(isBillRowId(id));
  EXPECT_FALSE(isBillRowId(0xFFFFFFFFLL));
  EXPECT_FALSE(isBillRowId(-5));
  EXPECT_EQ(scheduleIdOfBillRow(id), 77);
  // Schedule 5 on 15 January 2025: the line only adds 2^50 per step.
  const qint64 first = billRowId(5, day("2025-01-15"), 0);
  EXPECT_EQ(first, (qint64{1} << 32) + 5 * (qint64{1} << 22) + QDate(1, 1, 1).daysTo(day("2025-01-15")));
  EXPECT_EQ(billRowId(5, day("2025-01-15"), 2), first + 2 * (qint64{1} << 50));
  EXPECT_EQ(scheduleIdOfBillRow(first), 5);
  EXPECT_EQ(scheduleIdOfBillRow(billRowId(5, day("2025-01-15"), 2)), 5);
  EXPECT_NE(id, billRowId(77, day("2024-05-02"), 3));
  EXPECT_EQ(billRowId(77, day("2024-05-01"), 99), billRowId(77, day("2024-05-01"), 63));
}

TEST(IncomingSplitTransfers, MakesOneIncomingLinePerSplitIntoTheAccount) {
  Transaction parent = posted(20, "2024-01-20", TransactionType::withdrawal, "-30", kSavings);
  parent.payeeId = 5;
  parent.updatedAt = StoredMoment(1000);
  const Transaction own = posted(21, "2024-01-21", TransactionType::withdrawal, "-9", kChecking);
  const std::map<qint64, Transaction> parents{{20, parent}, {21, own}};
  const std::vector<TransactionSplit> splits{
      {.id = 7, .transactionId = 20, .transferAccountId = kChecking, .amount = dec("-12"), .comment = "half"},
      {.id = 3, .transactionId = 20, .transferAccountId = kChecking, .amount = dec("-18")},
      {.id = 4, .transactionId = 20, .categoryId = 9, .amount = dec("-1")},
      {.id = 5, .transactionId = 21, .transferAccountId = kChecking, .amount = dec("-9")},   // its own account
      {.id = 6, .transactionId = 99, .transferAccountId = kChecking, .amount = dec("-9")}};  // no parent
  const std::vector<Transaction> lines = incomingSplitTransfers(splits, parents, kChecking);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].id, -7);
  EXPECT_EQ(lines[1].id, -3);
  EXPECT_EQ(lines[0].accountId, kSavings);
  EXPECT_EQ(lines[0].date, parent.date);
  EXPECT_EQ(lines[0].type, code(TransactionType::transfer));
  EXPECT_EQ(lines[0].amount, dec("-12"));
  EXPECT_EQ(lines[0].transferAmount, dec("-12"));
  EXPECT_EQ(lines[0].transferState, 0);
  EXPECT_EQ(lines[0].transferAccountId, kChecking);
  EXPECT_EQ(lines[0].comment, "half");
  EXPECT_EQ(lines[0].payeeId, std::nullopt);
  EXPECT_EQ(lines[0].updatedAt, parent.updatedAt);

  const RegisterData data = buildRegister(Decimal(), lines, kChecking, {.accountNames = {{kSavings, "Savings"}}});
  EXPECT_EQ(data.rows->front().payee, "Transfer from Savings");
  EXPECT_EQ(data.rows->front().deposit, dec("12"));  // -7 before -3
  EXPECT_EQ(data.summary.uncleared, dec("30"));
}

TEST(SplitTooltipText, WritesOneLinePerSplitLine) {
  const std::vector<TransactionSplit> lines{{.id = 1, .categoryId = 40, .amount = dec("-6"), .comment = "milk"},
                                            {.id = 2, .transferAccountId = kSavings, .amount = dec("-4")},
                                            {.id = 3, .transferAccountId = 99, .amount = dec("-1")},
                                            {.id = 4, .categoryId = 98, .amount = dec("-1")},
                                            {.id = 5, .amount = dec("2.5")}};
  const auto format = [](const Decimal& amount) { return amount.toString(); };
  EXPECT_EQ(splitTooltipText(lines, {{kSavings, "Savings"}}, {{40, "Food"}}, format),
            QStringLiteral("Food   -6  — milk\nTransfer → Savings   -4\nTransfer → ?   -1\n?   -1\n"
                           "(uncategorized)   2.5"));
}

}  // namespace
}  // namespace pv
