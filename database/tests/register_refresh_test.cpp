#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/access/register/register_refresh.h"
#include "database/access/register/register_rows.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::kChecking;
using testing::kSavings;

std::vector<Transaction> refreshLedger() {
  std::vector<Transaction> rows;
  for (qint64 id = 1; id <= 12; ++id) {
    const bool deposit = id % 4 == 0;
    rows.push_back(Transaction{
        .id = id, .accountId = kChecking, .date = day("2024-01-01").addDays(id / 2),
        .type = code(deposit ? TransactionType::deposit : TransactionType::withdrawal),
        .state = code(id % 5 == 0 ? TransactionState::reconciled : TransactionState::uncleared), .payeeId = id % 3,
        .amount = dec(deposit ? "50" : "7.5"), .comment = QStringLiteral("line %1").arg(id)});
  }
  rows[5].type = code(TransactionType::transfer);
  rows[5].accountId = kSavings;
  rows[5].transferAccountId = kChecking;
  return rows;
}

RegisterInputs refreshInputs() {
  RegisterInputs in;
  in.payeeNames = {{0, "Zero"}, {1, "One"}, {2, "Two"}};
  in.accountNames = {{kChecking, "Checking"}, {kSavings, "Savings"}};
  in.splitTooltips = {{3, "Food 5\nFuel 2.50"}};
  in.splitCategoryIds = {{3, {4, 9}}};
  in.tagsByTransaction = {{4, {8}}, {7, {8, 9}}};
  in.tagNameById = {{8, "trip"}, {9, "work"}};
  in.tagColorById = {{8, 0xFF00FF00u}, {9, kDefaultTagColor}};
  in.attachmentTransactionIds = {2};
  return in;
}

void expectSameLines(const RegisterData& got, const RegisterData& want) {
  EXPECT_EQ(got.summary, want.summary);
  ASSERT_EQ(got.rows->size(), want.rows->size());
  for (std::size_t i = 0; i < got.rows->size(); ++i) {
    const RegisterRow& a = (*got.rows)[i];
    const RegisterRow& b = (*want.rows)[i];
    EXPECT_TRUE(a.id == b.id && a.date == b.date && a.payee == b.payee && a.category == b.category &&
                a.state == b.state && a.net() == b.net() && a.balance == b.balance && a.comment == b.comment &&
                a.otherAccountName == b.otherAccountName && a.splitTooltip == b.splitTooltip &&
                a.splitCategoryIds == b.splitCategoryIds && a.tagIds == b.tagIds && a.tagsText == b.tagsText &&
                a.tags == b.tags && a.hasAttachment == b.hasAttachment)
        << "line " << i << " id " << a.id;
  }
}

Transaction& byId(std::vector<Transaction>& rows, qint64 id) {
  return *std::find_if(rows.begin(), rows.end(), [id](const Transaction& t) { return t.id == id; });
}

TEST(RegisterRefresh, EqualsAFullBuildAndWorksOnlyTheTouchedLines) {
  using Edit = std::function<void(std::vector<Transaction>&, RegisterInputs&)>;
  const struct {
    const char* name;
    Edit edit;
    std::size_t worked;  // 12: built afresh
  } cases[] = {
      {"nothing changed", [](auto&, auto&) {}, 0},
      {"an amount in place", [](auto& rows, auto&) { byId(rows, 3).amount = dec("9"); }, 1},
      {"a day moved to the end",
       [](auto& rows, auto&) {
         Transaction moved = byId(rows, 2);
         moved.date = day("2024-03-01");
         std::erase_if(rows, [](const Transaction& t) { return t.id == 2; });
         rows.push_back(moved);
       },
       1},
      {"a new line", [](auto& rows, auto&) { rows.insert(rows.begin() + 4, Transaction{.id = 40, .accountId = kChecking, .date = day("2024-01-03"), .type = code(TransactionType::deposit), .amount = dec("1")}); }, 1},
      {"a line deleted", [](auto& rows, auto&) { std::erase_if(rows, [](const Transaction& t) { return t.id == 8; }); }, 1},
      {"a reconciled line cleared", [](auto& rows, auto&) { byId(rows, 5).state = code(TransactionState::cleared); }, 1},
      {"a payee renamed", [](auto&, auto& in) { in.payeeNames[1] = QStringLiteral("Uno"); }, 4},
      {"the other account renamed", [](auto&, auto& in) { in.accountNames[kSavings] = QStringLiteral("Reserve"); }, 1},
      {"a tag recoloured", [](auto&, auto& in) { in.tagColorById[8] = 0xFF0000FFu; }, 2},
      {"a tag linked", [](auto&, auto& in) { in.tagsByTransaction[10] = {9}; }, 1},
      {"an attachment added", [](auto&, auto& in) { in.attachmentTransactionIds.insert(11); }, 1},
      {"a split line changed", [](auto&, auto& in) { in.splitTooltips[3] = QStringLiteral("Food 7.50"); }, 1},
      {"most lines changed", [](auto& rows, auto&) { for (Transaction& t : rows) t.comment += u'!'; }, 12},
      {"reconciled lines hidden", [](auto&, auto& in) { in.hideReconciled = true; }, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterRefresh refresh;
    const RegisterData& first = refresh.refresh(dec("20"), refreshLedger(), kChecking, refreshInputs());
    const RegisterRowList firstRows = first.rows;
    std::vector<Transaction> rows = refreshLedger();
    RegisterInputs in = refreshInputs();
    c.edit(rows, in);
    const RegisterData want = buildRegister(dec("20"), rows, kChecking, in);
    const RegisterData& got = refresh.refresh(dec("20"), rows, kChecking, in);
    expectSameLines(got, want);
    EXPECT_EQ(refresh.lastWorked(), c.worked);
    if (c.worked == 0) {
      EXPECT_EQ(got.rows, firstRows) << "the very list while nothing changed";
    }
  }
}

TEST(RegisterRefresh, ARunOfEditsStaysEqualToAFullBuild) {
  RegisterRefresh refresh;
  std::vector<Transaction> rows = refreshLedger();
  RegisterInputs in = refreshInputs();
  in.hideReconciled = true;
  (void)refresh.refresh(dec("3"), rows, kChecking, in);
  for (qint64 id = 1; id <= 12; ++id) {
    Transaction& edited = byId(rows, id);
    edited.amount = edited.amount + dec("1.25");
    if (id % 3 == 0) edited.state = code(TransactionState::reconciled);
    if (id % 4 == 1) edited.date = edited.date.addDays(-3);
    std::stable_sort(rows.begin(), rows.end(), [](const Transaction& a, const Transaction& b) { return a.date < b.date; });
    SCOPED_TRACE(id);
    expectSameLines(refresh.refresh(dec("3"), rows, kChecking, in), buildRegister(dec("3"), rows, kChecking, in));
  }
}

}  // namespace
}  // namespace pv
