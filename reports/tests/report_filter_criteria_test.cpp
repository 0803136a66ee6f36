#include "reports/criteria/report_filter_criteria.h"

#include <gmock/gmock.h>

#include "reports/criteria/report_kind.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ReportFilterCriteria, AnUnchosenPeriodFollowsTheKindAndAChosenOneStays) {
  const ReportCriteria start = startCriteria();
  const ReportCriteria chosen = start->copyWith({.period = Period(PeriodType::previousQuarter)});
  for (const ReportKind kind : reportKinds()) {
    SCOPED_TRACE(title(kind).toStdString());
    const ReportCriteria moved = withDefaultPeriod(start, defaultPeriod(kind));
    EXPECT_EQ(moved->period, defaultPeriod(kind));
    EXPECT_FALSE(moved->periodChosen);
    // Already on the kind's type: the same value comes back.
    EXPECT_EQ(moved == start, defaultPeriod(kind).type() == PeriodType::currentYear);
    EXPECT_EQ(withDefaultPeriod(chosen, defaultPeriod(kind)), chosen);
  }
  // Only the type is compared, not custom dates.
  const ReportCriteria custom = makeCriteria({.period = Period(PeriodType::customDates, QDate(2024, 1, 1))});
  EXPECT_EQ(withDefaultPeriod(custom, Period(PeriodType::customDates, QDate(2025, 6, 1))), custom);
  // Other fields ride along to the new period.
  const ReportCriteria filtered = start->copyWith({.text = QStringLiteral("rent")});
  const ReportCriteria unchosen = makeCriteria([&] {
    ReportFilterCriteria c = *filtered;
    c.periodChosen = false;
    return c;
  }());
  const ReportCriteria budget = withDefaultPeriod(unchosen, defaultPeriod(ReportKind::budgetCategory));
  EXPECT_EQ(budget->text, QStringLiteral("rent"));
  EXPECT_EQ(budget->period.type(), PeriodType::currentMonth);
}

TEST(ReportFilterCriteria, CopiesMarkAGivenPeriodChosenAndLeaveTheSubtotalChoice) {
  const ReportCriteria start = withSubtotalsChoice(startCriteria(), false);
  EXPECT_FALSE(start->periodChosen);

  const ReportCriteria samePeriod = start->copyWith({.period = start->period});
  EXPECT_NE(samePeriod, start);
  EXPECT_TRUE(samePeriod->periodChosen);
  EXPECT_EQ(samePeriod->showSubTotals, std::optional<bool>(false));

  const ReportCriteria noPeriod = start->copyWith({.useAccountsFilter = true, .accountIds = std::set<qint64>{4}});
  EXPECT_FALSE(noPeriod->periodChosen);
  EXPECT_TRUE(noPeriod->useAccountsFilter);
  EXPECT_EQ(noPeriod->accountIds, std::set<qint64>{4});
  EXPECT_EQ(noPeriod->showSubTotals, std::optional<bool>(false));

  const ReportCriteria unset = withSubtotalsChoice(samePeriod, std::nullopt);
  EXPECT_TRUE(unset->periodChosen);
  EXPECT_EQ(unset->showSubTotals, std::nullopt);
  EXPECT_EQ(*start->copyWith({}), *start);
}

TEST(ReportFilterCriteria, PruningDropsDeletedIdsAndTurnsAnEmptiedFilterOff) {
  const ReportCriteria criteria = startCriteria()->copyWith({.useAccountsFilter = true,
                                                             .accountIds = std::set<qint64>{1, 2},
                                                             .useCategoriesFilter = false,
                                                             .categoryIds = std::set<qint64>{70},
                                                             .usePayeesFilter = true,
                                                             .payeeIds = std::set<qint64>{5},
                                                             .useTagsFilter = true,
                                                             .tagIds = std::set<qint64>{8, 9}});
  const std::set<qint64> accounts{1, 2, 3};
  const std::set<qint64> categories{};
  const std::set<qint64> payees{5, 6};
  const std::set<qint64> tags{8, 9};

  // Nothing stale, even with the switched-off category filter's id gone.
  EXPECT_EQ(prunedCriteria(criteria, accounts, categories, payees, &tags), criteria);

  // The only chosen payee deleted: the filter goes off with an empty set.
  const ReportCriteria noPayee = prunedCriteria(criteria, accounts, categories, {6}, &tags);
  EXPECT_FALSE(noPayee->usePayeesFilter);
  EXPECT_THAT(noPayee->payeeIds, IsEmpty());
  EXPECT_EQ(noPayee->accountIds, criteria->accountIds);
  EXPECT_EQ(noPayee->categoryIds, std::set<qint64>{70});  // off: kept stale
  EXPECT_EQ(noPayee->periodChosen, criteria->periodChosen);

  // One of two accounts deleted: on with the other.
  const ReportCriteria oneAccount = prunedCriteria(criteria, {2}, categories, payees, &tags);
  EXPECT_TRUE(oneAccount->useAccountsFilter);
  EXPECT_EQ(oneAccount->accountIds, std::set<qint64>{2});

  // Tags are pruned only when their ids are given.
  EXPECT_EQ(prunedCriteria(criteria, accounts, categories, payees), criteria);
  const std::set<qint64> otherTags{5};
  const ReportCriteria fewerTags = prunedCriteria(criteria, accounts, categories, payees, &otherTags);
  EXPECT_FALSE(fewerTags->useTagsFilter);
  EXPECT_THAT(fewerTags->tagIds, IsEmpty());
}

TEST(ReportFilterCriteria, ActiveFiltersAreThoseSupportedAndInForce) {
  const std::set<ReportFilter> all = supportedFilters(ReportKind::payee);
  const ReportCriteria everything = startCriteria()->copyWith({.useAccountsFilter = true,
                                                               .useCategoriesFilter = true,
                                                               .usePayeesFilter = true,
                                                               .useTagsFilter = true,
                                                               .text = QStringLiteral(" rent "),
                                                               .includeClosedAccounts = false});
  EXPECT_THAT(activeFilters(*everything, true, all),
              ElementsAre(ReportFilter::accounts, ReportFilter::categories, ReportFilter::payees, ReportFilter::tags,
                          ReportFilter::text, ReportFilter::closedAccounts));
  EXPECT_THAT(activeFilters(*everything, true, supportedFilters(ReportKind::account)),
              ElementsAre(ReportFilter::accounts, ReportFilter::closedAccounts));
  EXPECT_EQ(supportedFilters(ReportKind::performanceByInvestments), supportedFilters(ReportKind::account));

  struct Case {
    const char* text;
    bool includeClosed;
    bool anyClosed;
    std::vector<ReportFilter> active;
  };
  const Case cases[] = {
      {"   ", true, true, {}},  // spaces only search nothing
      {"\u00A0\t", false, false, {}},  // closed accounts left out, but none in scope
      {"", true, true, {}},           // closed accounts included
      {"", false, true, {ReportFilter::closedAccounts}},
      {" a ", true, false, {ReportFilter::text}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ReportCriteria criteria =
        startCriteria()->copyWith({.text = QString::fromUtf8(c.text), .includeClosedAccounts = c.includeClosed});
    EXPECT_EQ(activeFilters(*criteria, c.anyClosed, all), c.active);
  }
}

TEST(ReportFilterCriteria, MembershipTestsPassWhileTheirFilterIsOff) {
  const ReportCriteria off = startCriteria()->copyWith({.accountIds = std::set<qint64>{1}});
  EXPECT_TRUE(off->matchesAccount(std::nullopt));
  EXPECT_TRUE(off->matchesAccount(9));
  EXPECT_TRUE(off->matchesTags({}));

  const ReportCriteria on = startCriteria()->copyWith({.useAccountsFilter = true,
                                                       .accountIds = std::set<qint64>{1},
                                                       .useCategoriesFilter = true,
                                                       .categoryIds = std::set<qint64>{2},
                                                       .usePayeesFilter = true,
                                                       .payeeIds = std::set<qint64>{3},
                                                       .useTagsFilter = true,
                                                       .tagIds = std::set<qint64>{4, 5}});
  EXPECT_TRUE(on->matchesAccount(1));
  EXPECT_FALSE(on->matchesAccount(2));
  EXPECT_FALSE(on->matchesAccount(std::nullopt));
  EXPECT_TRUE(on->matchesCategory(2));
  EXPECT_FALSE(on->matchesCategory(std::nullopt));
  EXPECT_TRUE(on->matchesPayee(3));
  EXPECT_FALSE(on->matchesPayee(std::nullopt));
  EXPECT_TRUE(on->matchesTags(std::vector<qint64>{7, 5}));
  EXPECT_FALSE(on->matchesTags(std::vector<qint64>{7}));
  EXPECT_FALSE(on->matchesTags({}));
}

TEST(ReportSubtotalsChoice, OnlyFourKindsHaveSubtotalsOnUnlessChosenOff) {
  const ReportCriteria unset = startCriteria();
  const ReportCriteria off = withSubtotalsChoice(unset, false);
  const ReportCriteria on = withSubtotalsChoice(unset, true);
  const std::set<ReportKind> withSubtotals{ReportKind::subcategory, ReportKind::subcategoryByMonth,
                                           ReportKind::budgetSubcategory, ReportKind::account};
  for (const ReportKind kind : reportKinds()) {
    SCOPED_TRACE(title(kind).toStdString());
    const bool has = withSubtotals.contains(kind);
    EXPECT_EQ(ReportSubtotalsChoice::subtotalsOn(*unset, kind), has);
    EXPECT_EQ(ReportSubtotalsChoice::subtotalsOn(*on, kind), has);
    EXPECT_FALSE(ReportSubtotalsChoice::subtotalsOn(*off, kind));
  }
}

}  // namespace
}  // namespace pv
