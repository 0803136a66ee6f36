// Which register lines can be reconciled, the totals of a ticked selection
// and the side of each ticked line that is reconciled.
#include "database/access/register/reconciliation_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/access/register/register_rows.h"
#include "database/tables/transactions_table.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::kChecking;
using testing::kSavings;

Transaction own(qint64 id, const char* on, TransactionType type, const char* amount, TransactionState state) {
  return Transaction{.id = id,
                     .accountId = kChecking,
                     .date = day(on),
                     .type = code(type),
                     .state = code(state),
                     .amount = dec(amount)};
}

// A transfer from savings into checking: checking sees its transfer state.
Transaction arriving(qint64 id, const char* on, const char* amount, TransactionState sendingState,
                     TransactionState receivingState) {
  return Transaction{.id = id,
                     .accountId = kSavings,
                     .date = day(on),
                     .type = code(TransactionType::transfer),
                     .state = code(sendingState),
                     .amount = dec(amount),
                     .transferAccountId = kChecking,
                     .transferState = code(receivingState)};
}

Transaction leaving(qint64 id, const char* on, const char* amount, TransactionState state) {
  Transaction t = own(id, on, TransactionType::transfer, amount, state);
  t.transferAccountId = kSavings;
  t.transferState = code(TransactionState::uncleared);
  return t;
}

std::vector<qint64> lineIds(const std::vector<RegisterRow>& rows) {
  std::vector<qint64> ids;
  for (const RegisterRow& r : rows) ids.push_back(r.id);
  return ids;
}

// Checking on 100: reconciled +50, cleared -20, uncleared -5, imported +7,
// a cleared transfer in of 30 (sent from an uncleared savings side), an
// uncleared transfer out of 12, and an uncleared split line arriving.
class ReconcileModel : public ::testing::Test {
 protected:
  ReconcileModel() {
    Transaction splitLine = arriving(-40, "2024-01-02", "3", TransactionState::uncleared,
                                     TransactionState::uncleared);
    RegisterInputs inputs;
    inputs.bills = {BillOccurrence{.scheduleId = 9, .date = day("2024-02-01"), .withdrawal = dec("15")}};
    data = buildRegister(dec("100"),
                         {own(1, "2024-01-05", TransactionType::deposit, "50", TransactionState::reconciled),
                          own(2, "2024-01-06", TransactionType::withdrawal, "20", TransactionState::cleared),
                          own(3, "2024-01-07", TransactionType::withdrawal, "5", TransactionState::uncleared),
                          own(4, "2024-01-08", TransactionType::deposit, "7", TransactionState::imported),
                          arriving(5, "2024-01-09", "30", TransactionState::uncleared, TransactionState::cleared),
                          leaving(6, "2024-01-10", "12", TransactionState::uncleared), splitLine},
                         kChecking, inputs);
    std::vector<RegisterRow> all = *data.rows;
    all.insert(all.end(), data.bills->begin(), data.bills->end());
    rows = all;
    candidates = reconcileCandidates(rows);
  }

  RegisterData data;
  std::vector<RegisterRow> rows;
  std::vector<RegisterRow> candidates;
};

TEST_F(ReconcileModel, CandidatesAreTheUnreconciledTransactionsInRegisterOrder) {
  ASSERT_EQ(rows.size(), 8u) << "the split line and the bill are among the lines";
  EXPECT_EQ(lineIds(candidates), (std::vector<qint64>{2, 3, 4, 5, 6}));
  EXPECT_EQ(defaultTicked(candidates), (TickedIds{2, 5})) << "cleared only; imported starts unticked";
  EXPECT_EQ(tickAll(candidates), (TickedIds{2, 3, 4, 5, 6}));
  EXPECT_EQ(data.summary.reconciledTotal, dec("150"));
}

TEST_F(ReconcileModel, TotalsFollowTheTickedCandidates) {
  struct Case {
    const char* name;
    TickedIds ticked;
    const char* statement;
    const char* cleared;
    const char* difference;
    bool balanced;
  };
  const Case cases[] = {
      {"nothing ticked, statement at the start", {}, "150", "150", "0", true},
      {"nothing ticked, zero written with places", {}, "150.00", "150", "0", true},
      {"the default ticks", {2, 5}, "160", "160", "0", true},
      {"one cent off", {2, 5}, "160.01", "160", "0.01", false},
      {"a deposit of 30 and a withdrawal of 20 raise cleared by 10", {2, 5}, "100", "160", "-60", false},
      {"every candidate", {2, 3, 4, 5, 6}, "150", "150", "0", true},
      {"ids of no candidate are ignored", {1, 2, 5, 99, -40}, "160", "160", "0", true},
      {"a negative statement balance", {3, 6}, "-100", "133", "-233", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReconcileTotals totals =
        reconcileTotals(data.summary.reconciledTotal, candidates, dec(c.statement), c.ticked);
    EXPECT_EQ(totals.cleared, dec(c.cleared));
    EXPECT_EQ(totals.difference, dec(c.difference));
    EXPECT_EQ(totals.isBalanced(), c.balanced);
  }
}

TEST_F(ReconcileModel, ArrivingTransfersAreReconciledOnTheirReceivingSide) {
  EXPECT_EQ(splitReconcileSides(candidates, tickAll(candidates)), (ReconcileSides{{5}, {2, 3, 4, 6}}));
  EXPECT_EQ(splitReconcileSides(candidates, {2, 99}), (ReconcileSides{{}, {2}}));
  EXPECT_EQ(splitReconcileSides(candidates, {}), ReconcileSides{});
}

TEST(ReconcileModelEdges, AnAccountWithEverythingReconciledHasNoCandidates) {
  const RegisterData data = buildRegister(
      dec("10"), {own(1, "2024-01-05", TransactionType::deposit, "5", TransactionState::reconciled)}, kChecking);
  const std::vector<RegisterRow> none = reconcileCandidates(*data.rows);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(defaultTicked(none).empty());
  const ReconcileTotals totals = reconcileTotals(data.summary.reconciledTotal, none, dec("15"), {1});
  EXPECT_EQ(totals.cleared, dec("15"));
  EXPECT_TRUE(totals.isBalanced());
}

TEST(ReconcileModelEdges, AZeroTransferInIsStillReconciledOnItsReceivingSide) {
  // Split by the deposit alone, it marked the sending account's side and
  // stayed a candidate here.
  const RegisterData data = buildRegister(
      dec("0"), {arriving(7, "2024-01-05", "0", TransactionState::uncleared, TransactionState::cleared)}, kChecking);
  const std::vector<RegisterRow> candidates = reconcileCandidates(*data.rows);
  ASSERT_EQ(lineIds(candidates), std::vector<qint64>{7});
  EXPECT_EQ(splitReconcileSides(candidates, {7}), (ReconcileSides{{7}, {}}));
}

}  // namespace
}  // namespace pv
