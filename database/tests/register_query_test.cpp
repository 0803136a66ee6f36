#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/money.h"
#include "core/tests/test_values.h"
#include "database/values/register/register_query.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::kCommaMarks;
using testing::kUsMarks;

RegisterRow amountLine(qint64 id, const char* deposit, const char* withdrawal) {
  RegisterRow row;
  row.id = id;
  row.date = day("2024-03-01");
  row.deposit = dec(deposit);
  row.withdrawal = dec(withdrawal);
  return row;
}

// 1 Market (food, payee 7, tag 3), 2 split rent/food, 3 a transfer in, 4 a
// reconciled Café, 5 a bill, 6 a transfer out, 7 zero.
RegisterRowList sampleRows() {
  std::vector<RegisterRow> all;
  RegisterRow market = amountLine(1, "0", "12.50");
  market.payee = "Market";
  market.category = "Food";
  market.categoryId = 40;
  market.payeeId = 7;
  market.tagIds = {9, 3};
  market.tagsText = "home, work";
  market.date = day("2024-02-28");
  all.push_back(market);
  RegisterRow split = amountLine(2, "0", "100");
  split.category = "Split";
  split.splitCategoryIds = {41, 40};
  split.splitTooltip = "Rent   $87.50\nFood   $12.50";
  split.comment = "March";
  all.push_back(split);
  RegisterRow in = amountLine(3, "12.5", "0");
  in.payee = "Transfer from Savings";
  in.isTransfer = true;
  in.incoming = true;
  in.state = TransactionState::cleared;
  all.push_back(in);
  RegisterRow cafe = amountLine(4, "20", "0");
  cafe.payee = "Café";
  cafe.state = TransactionState::reconciled;
  cafe.number = "1001";
  cafe.date = day("2024-03-02");
  all.push_back(cafe);
  RegisterRow bill = amountLine(5, "0", "10");
  bill.isBill = true;
  bill.payee = "Power";
  bill.date = day("2024-04-01");
  all.push_back(bill);
  RegisterRow out = amountLine(6, "0", "5");
  out.isTransfer = true;
  out.payee = "Transfer to Savings";
  all.push_back(out);
  all.push_back(amountLine(7, "0", "0"));
  return std::make_shared<const std::vector<RegisterRow>>(std::move(all));
}

std::vector<qint64> resultIds(const RegisterQueryResult& result) {
  std::vector<qint64> ids;
  for (const RegisterRow& row : *result.rows) ids.push_back(row.id);
  return ids;
}

TEST(RegisterQuery, EmptyQueryGivesTheVeryListAndItsNet) {
  const RegisterRowList all = sampleRows();
  for (const QString& text : {QString(), QStringLiteral("  \t ")}) {
    RegisterQuery query;
    query.text = text;
    query.amount = AmountRange{};  // no bound: no filter
    EXPECT_TRUE(query.isEmpty());
    const RegisterQueryResult result = applyRegisterQuery(all, query, kUsMarks);
    EXPECT_EQ(result.rows, all);
    EXPECT_EQ(result.count, 7);
    EXPECT_EQ(result.net, dec("-95"));
  }
}

TEST(RegisterQuery, MatchesEachFilter) {
  struct Case {
    const char* name;
    RegisterQuery query;
    std::vector<qint64> ids;
  };
  const auto with = [](RegisterQueryEdit edit) { return RegisterQuery{}.copyWith(edit); };
  const std::vector<Case> cases{
      {"capitals find the payee", with({.text = "MARKET"}), {1}},
      {"accents are kept", with({.text = "cafe"}), {}},
      {"with its accent", with({.text = " café "}), {4}},
      {"an amount by value", with({.text = "12.50"}), {1, 3}},
      {"an amount with a sign and a code", with({.text = "-$12.5"}), {1, 3}},
      {"an amount under comma marks", with({.text = "USD 12,50"}), {}},  // US marks: 1250
      {"a split summary by its names", with({.text = "rent"}), {2}},
      {"not by an amount in it", with({.text = "87.50"}), {}},
      {"across two parts", with({.text = "split march"}), {2}},
      {"the number", with({.text = "100"}), {2, 4}},  // 100 by value and "1001" by text
      {"tags", with({.text = "work"}), {1}},
      {"deposits leave transfers out", with({.type = TypeFilter::deposits}), {4}},
      {"withdrawals leave transfers out", with({.type = TypeFilter::withdrawals}), {1, 2, 5}},
      {"transfers either way", with({.type = TypeFilter::transfers}), {3, 6}},
      {"a state drops the bills", with({.states = RegisterStateSet{TransactionState::uncleared}}), {1, 2, 6, 7}},
      {"unreconciled only", with({.unreconciledOnly = true}), {1, 2, 3, 6, 7}},
      {"amount bounds are inclusive", with({.amount = AmountRange{dec("12.5"), dec("20")}}), {1, 3, 4}},
      {"only a max of 0", with({.amount = AmountRange{std::nullopt, Decimal()}}), {7}},
      {"payees need one", with({.payeeIds = RegisterIdSet{7}}), {1}},
      {"categories through split lines", with({.categoryIds = RegisterIdSet{40}}), {1, 2}},
      {"tags any of", with({.tagIds = RegisterIdSet{3, 99}}), {1}},
      {"one day", with({.dateRange = DateRange(day("2024-03-02"), day("2024-03-02"))}), {4}},
      {"filters together", with({.text = "savings", .type = TypeFilter::transfers, .unreconciledOnly = true}),
       {3, 6}},
  };
  const RegisterRowList all = sampleRows();
  for (const Case& c : cases) {
    const RegisterQueryResult result = applyRegisterQuery(all, c.query, kUsMarks);
    EXPECT_EQ(resultIds(result), c.ids) << c.name;
    EXPECT_EQ(result.count, static_cast<int>(c.ids.size())) << c.name;
    // A row passes exactly when a list of it alone does.
    for (const RegisterRow& row : *all) {
      const auto alone = std::make_shared<const std::vector<RegisterRow>>(1, row);
      const bool kept = std::find(c.ids.begin(), c.ids.end(), row.id) != c.ids.end();
      EXPECT_EQ(applyRegisterQuery(alone, c.query, kUsMarks).count, kept ? 1 : 0) << c.name << " row " << row.id;
    }
  }
  EXPECT_EQ(applyRegisterQuery(all, with({.text = "12,50"}), kCommaMarks).count, 2);
  EXPECT_EQ(applyRegisterQuery(all, with({.type = TypeFilter::withdrawals}), kUsMarks).net, dec("-122.5"));
  EXPECT_EQ(applyRegisterQuery(all, with({.categoryIds = RegisterIdSet{99}}), kUsMarks).count, 0);
}

TEST(RegisterQuery, CountsFiltersAndCopiesWithClears) {
  RegisterQuery query;
  EXPECT_EQ(query.activeFilterCount(), 0);
  query = query.copyWith({.text = "x",
                          .dateRange = DateRange(day("2024-01-01"), day("2024-01-31")),
                          .categoryIds = RegisterIdSet{1},
                          .payeeIds = RegisterIdSet{2},
                          .tagIds = RegisterIdSet{3},
                          .amount = AmountRange{dec("1"), std::nullopt},
                          .states = RegisterStateSet{TransactionState::cleared},
                          .type = TypeFilter::deposits,
                          .unreconciledOnly = true});
  EXPECT_EQ(query.activeFilterCount(), 8);
  EXPECT_FALSE(query.isEmpty());
  const RegisterQuery kept = query.copyWith({});
  EXPECT_EQ(kept, query);
  const RegisterQuery cleared =
      query.copyWith({.dateRange = DateRange(day("2024-02-01"), day("2024-02-02")), .amount = AmountRange{},
                      .clearDateRange = true, .clearAmount = true});
  EXPECT_FALSE(cleared.dateRange.has_value());
  EXPECT_FALSE(cleared.amount.has_value());
  EXPECT_EQ(cleared.activeFilterCount(), 6);
  EXPECT_EQ(cleared.text, "x");
}

}  // namespace
}  // namespace pv
