#include <gmock/gmock.h>

#include "database/tables/categories_table.h"
#include "reports/criteria/report_kind.h"
#include "reports/filters/filter_choices.h"
#include "reports/filters/filter_texts.h"

namespace pv {
namespace {

using ::testing::ElementsAre;

Category namedCategory(qint64 id, const char* name) { return Category{.id = id, .name = QString::fromUtf8(name)}; }

std::vector<FilterChoice> tree() {
  const std::vector<Category> rows{namedCategory(1, "Home"),         namedCategory(2, "home:rent"),
                                   namedCategory(3, "Food:Lunch"),   namedCategory(4, "Home:Repairs"),
                                   namedCategory(5, "Home:Water"),   namedCategory(6, "Car"),
                                   namedCategory(7, "Home:Repairs"), namedCategory(8, "Food:Coffee:Beans")};
  return categoryChoices(rows);
}

TEST(CategoryChoices, TheTreeInPreOrderWithGroupingEntriesForMissingParents) {
  struct Row {
    const char* label;
    std::vector<qint64> ids;
    int depth;
    std::optional<qint64> ownId;
  };
  // "home" and "Home" are two top-level paths; the second "Home:Repairs"
  // replaces the first one's id; Food and Food:Coffee exist only as paths.
  const Row expected[] = {{"Car", {6}, 0, 6},
                          {"Food", {3, 8}, 0, std::nullopt},
                          {"Coffee", {8}, 1, std::nullopt},
                          {"Beans", {8}, 2, 8},
                          {"Lunch", {3}, 1, 3},
                          {"Home", {1, 7, 5}, 0, 1},
                          {"Repairs", {7}, 1, 7},
                          {"Water", {5}, 1, 5},
                          {"home", {2}, 0, std::nullopt},
                          {"rent", {2}, 1, 2}};
  const std::vector<FilterChoice> choices = tree();
  ASSERT_EQ(choices.size(), std::size(expected));
  for (std::size_t i = 0; i < choices.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(choices[i], (FilterChoice{QString::fromUtf8(expected[i].label), expected[i].ids, expected[i].depth,
                                        expected[i].ownId}));
  }
}

TEST(CategoryChoices, ChosenEntriesCountWholeSubtreesOnce) {
  const std::vector<FilterChoice> parentAndChildren =
      categoryChoices(std::vector<Category>{namedCategory(1, "Home"), namedCategory(2, "Home:Rent"),
                                            namedCategory(3, "Home:Water"), namedCategory(4, "Home:Power")});
  const struct {
    std::set<qint64> ids;
    int count;
  } cases[] = {{{1, 2, 3, 4}, 1}, {{2, 3}, 2}, {{1}, 1}, {{2, 3, 4}, 3}, {{}, 0}, {{99}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    EXPECT_EQ(chosenEntryCount(parentAndChildren, c.ids), c.count);
  }
  // A grouping entry counts once when its subtree is chosen, else nothing
  // of its own; the covered depth ends at the next sibling.
  const std::vector<FilterChoice> choices = tree();
  EXPECT_EQ(chosenEntryCount(choices, {3, 8}), 1);
  EXPECT_EQ(chosenEntryCount(choices, {3, 6}), 2);
  EXPECT_EQ(chosenEntryCount(choices, {1, 5, 7, 6}), 2);
}

TEST(FilterChoices, TicksReadIntoAFilterAndTapsFollowTheSubtree) {
  const std::vector<FilterChoice> flat = flatChoices(
      {{3, QStringLiteral("bank")}, {1, QStringLiteral("Cash")}, {2, QStringLiteral("ATM")}, {4, QStringLiteral("Bank")}});
  EXPECT_THAT(flat, ElementsAre(FilterChoice{QStringLiteral("ATM"), {2}}, FilterChoice{QStringLiteral("bank"), {3}},
                                FilterChoice{QStringLiteral("Bank"), {4}}, FilterChoice{QStringLiteral("Cash"), {1}}));
  // Ids no longer offered drop out; nothing left turns the filter off.
  EXPECT_EQ(filterFromChoice({1, 9}, flat), (FilterPick{{1}, true}));
  EXPECT_EQ(filterFromChoice({9}, flat), (FilterPick{{}, false}));
  EXPECT_EQ(filterFromChoice({}, flat), (FilterPick{{}, false}));

  const std::vector<FilterChoice> choices = tree();
  const FilterChoice& home = choices[5];
  const FilterChoice& repairs = choices[6];
  std::set<qint64> chosen;
  tapChoice(repairs, chosen);
  EXPECT_EQ(tickOf(repairs, chosen), TickState::ticked);
  EXPECT_EQ(tickOf(home, chosen), TickState::mixed);
  tapChoice(home, chosen);  // mixed: the whole subtree joins
  EXPECT_EQ(chosen, (std::set<qint64>{1, 5, 7}));
  tapChoice(home, chosen);
  EXPECT_EQ(tickOf(home, chosen), TickState::unticked);
  EXPECT_TRUE(chosen.empty());
  // A grouping entry ticks the child below it.
  tapChoice(choices[2], chosen);
  EXPECT_EQ(tickOf(choices[3], chosen), TickState::ticked);
  chooseAll(choices, chosen);
  EXPECT_EQ(chosen, (std::set<qint64>{1, 2, 3, 5, 6, 7, 8}));
}

TEST(FilterTexts, TheActiveFilterLineNamesEachFilterInForce) {
  const auto line = [](const QString& filters) { return QStringLiteral("Filtered by: ") + filters; };
  const std::set<ReportFilter> all = supportedFilters(ReportKind::category);
  const std::set<ReportFilter> balances = supportedFilters(ReportKind::account);
  const ReportFilterCriteria every{.period = Period(PeriodType::currentYear),
                                   .useAccountsFilter = true,
                                   .accountIds = {1, 2},
                                   .useCategoriesFilter = true,
                                   .categoryIds = {1, 2, 3, 4},
                                   .usePayeesFilter = true,
                                   .payeeIds = {5},
                                   .useTagsFilter = true,
                                   .tagIds = {6, 7, 8},
                                   .text = QStringLiteral("  rent "),
                                   .includeClosedAccounts = false};
  const struct {
    const char* name;
    ReportFilterCriteria criteria;
    bool closedExists;
    std::set<ReportFilter> applicable;
    std::optional<QString> line;
  } cases[] = {
      {"all", every, true, all,
       QString::fromUtf8("Filtered by: Accounts (2) \u00B7 Categories (4) \u00B7 Payees (1) \u00B7 Tags (3) \u00B7 "
                         "Text \u201Crent\u201D \u00B7 No closed accounts")},
      {"balances", every, true, balances, QString::fromUtf8("Filtered by: Accounts (2) \u00B7 No closed accounts")},
      {"no closed account", every, false, balances, QStringLiteral("Filtered by: Accounts (2)")},
      {"text only", ReportFilterCriteria{.period = Period(PeriodType::today), .text = QStringLiteral(" a b ")}, true,
       all, QString::fromUtf8("Filtered by: Text \u201Ca b\u201D")},
      {"blank text", ReportFilterCriteria{.period = Period(PeriodType::today), .text = QStringLiteral("   ")}, true,
       all, std::nullopt},
      {"nothing", ReportFilterCriteria{.period = Period(PeriodType::today)}, true, all, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(activeFilterNames(line, c.criteria, c.closedExists, c.applicable), c.line);
  }
}

TEST(FilterTexts, ClearingTouchesOnlyTheApplicableFilters) {
  const ReportFilterCriteria every{.period = Period(PeriodType::previousMonth),
                                   .periodChosen = true,
                                   .useDateFilter = false,
                                   .useAccountsFilter = true,
                                   .accountIds = {1},
                                   .useCategoriesFilter = true,
                                   .categoryIds = {2},
                                   .usePayeesFilter = true,
                                   .payeeIds = {3},
                                   .useTagsFilter = true,
                                   .tagIds = {4},
                                   .text = QStringLiteral("x"),
                                   .includeTransfers = true,
                                   .includeClosedAccounts = false,
                                   .showSubTotals = false,
                                   .hideZeroRows = true};
  ReportFilterCriteria clearedAll = every;
  clearedAll.useAccountsFilter = clearedAll.useCategoriesFilter = clearedAll.usePayeesFilter =
      clearedAll.useTagsFilter = false;
  clearedAll.accountIds = clearedAll.categoryIds = clearedAll.payeeIds = clearedAll.tagIds = {};
  clearedAll.text.clear();
  clearedAll.includeClosedAccounts = true;
  EXPECT_EQ(*withoutFilters(every, supportedFilters(ReportKind::payee)), clearedAll);

  ReportFilterCriteria clearedTwo = every;
  clearedTwo.useAccountsFilter = false;
  clearedTwo.accountIds = {};
  clearedTwo.includeClosedAccounts = true;
  EXPECT_EQ(*withoutFilters(every, supportedFilters(ReportKind::performanceByInvestments)), clearedTwo);
}

TEST(FilterTexts, ACustomRangeReadsInTheDateOrderWithAnEnDash) {
  const auto dayFirst = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
  const auto yearFirst = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
  const QDate today(2025, 3, 9);
  EXPECT_EQ(customRangeLabel(Period(PeriodType::customDates, QDate(2024, 2, 1), QDate(2024, 3, 5)), today, 1, 1,
                             dayFirst),
            QString::fromUtf8("01/02/2024 \u2013 05/03/2024"));
  // A missing day is today's; a fiscal year follows its start.
  EXPECT_EQ(customRangeLabel(Period(PeriodType::customDates, QDate(2025, 1, 2)), today, 1, 1, yearFirst),
            QString::fromUtf8("2025-01-02 \u2013 2025-03-09"));
  EXPECT_EQ(customRangeLabel(Period(PeriodType::currentFiscalYear), today, 4, 6, yearFirst),
            QString::fromUtf8("2024-04-06 \u2013 2025-04-05"));
}

}  // namespace
}  // namespace pv
