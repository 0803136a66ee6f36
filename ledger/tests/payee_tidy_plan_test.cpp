#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "database/tests/qt_printing.h"
#include "ledger/payees/payee_tidy_plan.h"
#include "ledger/tests/payee_text.h"

namespace pv {

void PrintTo(const TidyTransactionChange& c, std::ostream* out) {
  *out << '{' << c.transactionId << ", " << c.groupIndex << ", \"" << c.memo.toStdString() << "\"}";
}
void PrintTo(const TidyRule& r, std::ostream* out) {
  *out << '{' << r.searchString.toStdString() << " / " << r.payee.toStdString() << " / " << r.category.toStdString()
       << '}';
}

namespace {

using testsupport::u;

TidyPayee payee(qint64 id, const char* name, qint64 useCount) { return {id, u(name), useCount}; }
TidyRule rule(const char* search, const char* name, const char* category) { return {u(search), u(name), u(category)}; }
TidyTransaction tx(qint64 id, qint64 payeeId, const char* memo = "") { return {id, payeeId, u(memo)}; }

struct GroupShape {
  const char* name;
  PayeeTidyReason reason;
  const char* ruleCategory;
  std::vector<qint64> payeeIds;
  qint64 transactionCount;
  qint64 keepPayeeId;
};

void expectGroups(const PayeeTidyPlan& plan, const std::vector<GroupShape>& expected) {
  ASSERT_EQ(plan.groups.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const PayeeTidyGroup& g = plan.groups[i];
    EXPECT_EQ(g.name(), u(expected[i].name));
    EXPECT_EQ(g.reason, expected[i].reason);
    EXPECT_EQ(g.ruleCategory, u(expected[i].ruleCategory));
    EXPECT_EQ(g.payeeIds, expected[i].payeeIds);
    EXPECT_EQ(g.transactionCount, expected[i].transactionCount);
    EXPECT_EQ(g.keepPayeeId, expected[i].keepPayeeId);
  }
}

TEST(PayeeTidyPlan, NoPayeesPlanNothing) {
  const PayeeTidyPlan plan = planPayeeTidy({}, {}, std::vector{tx(1, 1)});
  EXPECT_TRUE(plan.groups.empty());
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_EQ(plan.stats, (PayeeTidyStats{0, 0}));
}

TEST(PayeeTidyPlan, WorkedExample) {
  const std::vector payees = {payee(1, "Joe's Diner", 3),       payee(2, "JOE'S DINER #12", 7),
                              payee(3, "Corner  Shop", 2),      payee(4, "AMAZON.COM*A1B2C3", 4),
                              payee(5, "Amzn Mktp US*2K4", 6),  payee(6, "Netflix", 1)};
  const std::vector rules = {rule("amazon", "Amazon", "Shopping"), rule("amzn", "Amazon", "Online")};
  const std::vector transactions = {tx(10, 1), tx(11, 2), tx(12, 2, "lunch"), tx(13, 3),
                                    tx(14, 4), tx(15, 5, "gift"), tx(16, 6), tx(17, 9)};
  const PayeeTidyPlan plan = planPayeeTidy(payees, rules, transactions);

  expectGroups(plan, {{"JOE'S DINER", PayeeTidyReason::normalized, "", {1, 2}, 10, 2},
                      {"Corner Shop", PayeeTidyReason::unchanged, "", {3}, 2, 3},
                      {"Amazon", PayeeTidyReason::rule, "Shopping", {4, 5}, 10, 5},
                      {"Netflix", PayeeTidyReason::unchanged, "", {6}, 1, 6}});
  // 13: an unchanged payee whose stored name differs by inner spaces still
  // moves its name into the memo; 16 (kept, memo as it was) and 17 (payee
  // not offered) do not change.
  EXPECT_EQ(plan.changes, (std::vector<TidyTransactionChange>{{10, 0, u("Joe's Diner")},
                                                              {11, 0, u("JOE'S DINER #12")},
                                                              {12, 0, u("lunch | JOE'S DINER #12")},
                                                              {13, 1, u("Corner  Shop")},
                                                              {14, 2, u("AMAZON.COM*A1B2C3")},
                                                              {15, 2, u("gift | Amzn Mktp US*2K4")}}));
  EXPECT_EQ(plan.stats, (PayeeTidyStats{6, 4}));
}

TEST(PayeeTidyPlan, RulesGatherPayeesInRuleOrder) {
  // The first matching rule names the payee; a later payee that reaches a
  // group through a rule makes it a rule group but leaves its opener's name,
  // and the first non-empty category wins. The search text is plain text.
  const std::vector payees = {payee(1, "Blue Coffee", 1),  payee(2, "COFFEE HOUSE 12", 2), payee(3, "Shop", 1),
                              payee(4, "Corner Store", 4), payee(5, "ABC Books", 1),       payee(6, "A.C. Moore", 1)};
  const std::vector rules = {rule("coffee", "Coffee Co", "Food"), rule("blue", "Blue", "Other"),
                             rule("store", "SHOP", "Retail"), rule("a.c", "AC Moore", ""), rule("(", "Paren", "")};
  const PayeeTidyPlan plan = planPayeeTidy(payees, rules);
  expectGroups(plan, {{"Coffee Co", PayeeTidyReason::rule, "Food", {1, 2}, 3, 2},
                      {"Shop", PayeeTidyReason::rule, "Retail", {3, 4}, 5, 3},
                      {"ABC Books", PayeeTidyReason::unchanged, "", {5}, 1, 5},
                      {"AC Moore", PayeeTidyReason::rule, "", {6}, 1, 6}});
}

TEST(PayeeTidyPlan, CaseVariantsMergeUnderTheMoreUsedName) {
  struct Case {
    std::vector<TidyPayee> payees;
    GroupShape expected;
  };
  const Case cases[] = {
      {{payee(1, "Joe's Diner", 2), payee(2, "JOE'S DINER", 5)},
       {"JOE'S DINER", PayeeTidyReason::unchanged, "", {1, 2}, 7, 2}},
      // Tied use counts: the earlier leads the name.
      {{payee(7, "Joe's  Diner", 4), payee(3, "JOE'S DINER", 4)},
       {"Joe's Diner", PayeeTidyReason::unchanged, "", {7, 3}, 8, 7}},
      // The member whose name is the group's name survives, over a more used one.
      {{payee(1, "CORNER SHOP #4", 9), payee(2, "Corner Shop", 1), payee(3, "corner shop", 3)},
       {"CORNER SHOP", PayeeTidyReason::normalized, "", {1, 2, 3}, 13, 1}},
  };
  for (const Case& c : cases) {
    expectGroups(planPayeeTidy(c.payees, {}), {c.expected});
  }
}

TEST(PayeeTidyPlan, KeptPayeePrefersExactNameThenUseThenLowestId) {
  struct Case {
    std::vector<TidyPayee> payees;
    qint64 kept;
  };
  const std::vector rules = {rule("amazon", "Amazon", "")};
  const Case cases[] = {
      {{payee(4, "AMAZON.COM", 9), payee(7, "Amazon", 1), payee(3, " Amazon ", 1)}, 3},
      {{payee(4, "AMAZON.COM", 9), payee(7, "Amazon", 2), payee(3, "Amazon", 1)}, 7},
      {{payee(8, "AMAZON.COM", 2), payee(5, "amazon mktp", 2), payee(9, "AMAZON PRIME", 1)}, 5},
  };
  for (const Case& c : cases) {
    const PayeeTidyPlan plan = planPayeeTidy(c.payees, rules);
    ASSERT_EQ(plan.groups.size(), 1u);
    EXPECT_EQ(plan.groups[0].keepPayeeId, c.kept);
  }
}

TEST(PayeeTidyPlan, TickedSuggestionsFoldTheirGroups) {
  const std::vector payees = {payee(6, "Corner Shop", 2), payee(1, "Amazon Mktplace US", 5), payee(2, "Netflix", 1),
                              payee(3, "AMAZON MKTPLACE PMTS", 9), payee(4, "Amazon Mktplace Bill", 9)};
  const std::vector transactions = {tx(20, 1), tx(21, 2), tx(22, 3, "AMAZON MKTPLACE PMTS"), tx(23, 4)};

  const PayeeTidyPlan unticked = planPayeeTidy(payees, {}, transactions);
  const std::vector<PayeeSuggestion> offered = suggestPayeeClusters(unticked);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].key, u("amazon mktplace"));

  // The merged group takes the place of the cluster's first group.
  const PayeeTidyPlan ticked = planPayeeTidy(payees, {}, transactions, {offered[0].key});
  expectGroups(ticked, {{"Corner Shop", PayeeTidyReason::unchanged, "", {6}, 2, 6},
                        {"AMAZON MKTPLACE", PayeeTidyReason::normalized, "", {1, 3, 4}, 23, 3},
                        {"Netflix", PayeeTidyReason::unchanged, "", {2}, 1, 2}});
  // 22 is on the kept payee and its memo already holds the name.
  EXPECT_EQ(ticked.changes, (std::vector<TidyTransactionChange>{{20, 1, u("Amazon Mktplace US")},
                                                                {23, 1, u("Amazon Mktplace Bill")}}));
  EXPECT_EQ(ticked.stats, (PayeeTidyStats{5, 3}));
  EXPECT_TRUE(suggestPayeeClusters(ticked).empty());

  // A key that matches no cluster changes nothing.
  const PayeeTidyPlan stray = planPayeeTidy(payees, {}, transactions, {u("amazon prime")});
  EXPECT_EQ(stray.groups, unticked.groups);
  EXPECT_EQ(stray.changes, unticked.changes);
}

TEST(PayeeTidyPlan, MemoKeepsTheLostNameOnce) {
  struct Case {
    const char* memo;
    const char* oldName;
    const char* groupName;
    const char* expected;
  };
  const Case cases[] = {
      {" note ", "  ", "Shop", " note "},               // no old name
      {" note ", " Shop ", "Shop", " note "},           // the name stays
      {"  ", " SHOP #1 ", "Shop", "SHOP #1"},           // empty memo takes the name
      {" paid SHOP #1 ", "SHOP #1", "Shop", " paid SHOP #1 "},  // already there, untrimmed
      {" lunch ", "SHOP #1", "Shop", "lunch | SHOP #1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const QString once = tidyMemo(u(c.memo), u(c.oldName), u(c.groupName));
    EXPECT_EQ(once, u(c.expected));
    EXPECT_EQ(tidyMemo(once, u(c.oldName), u(c.groupName)), once);
  }
}

TEST(PayeeTidyPlan, RulesFromPayload) {
  struct Case {
    const char* payload;
    std::vector<TidyRule> expected;
  };
  const Case cases[] = {
      {"not json", {}},
      {"[]", {}},
      {"{}", {}},
      {R"({"ImportRules": {"SearchString": "a", "Payee": "A"}})", {}},
      {R"({"ImportRules": [1, "x", null, [], {"SearchString": "a", "Payee": "  "}]})", {}},
      {R"({"ImportRules": [{"SearchString": " amzn ", "Payee": " Amazon ", "Category": " Shopping "},
                            {"SearchString": 12, "Payee": "Twelve", "Category": null},
                            {"Payee": "No search"},
                            {"SearchString": "cafe", "Payee": "Caf\u00e9", "Other": 1}]})",
       {rule("amzn", "Amazon", "Shopping"), rule("12", "Twelve", ""), rule("cafe", "Caf\u00E9", "")}},
      // A number past a double's range is refused by the reader; no rules, no throw.
      {R"({"ImportRules": [{"SearchString": "a", "Payee": "A"}], "Total": 1e999})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(tidyRulesFromPayload(u(c.payload)), c.expected);
  }
}

}  // namespace
}  // namespace pv
