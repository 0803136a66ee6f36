#include "ui/register/search/filter_chips.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/text/app_localizations_en.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/tags_table.h"
#include "ui/register/search/filter_words.h"
#include "ui/register/search/filters_draft.h"

namespace pv {
namespace {

const QDate kLastOfMay(2024, 5, 31);
const MoneyStyle kDollars{QStringLiteral("$"), 2, {}};

TEST(FilterWords, DateRangesShowAPeriodOnlyWhileItStillFits) {
  const FiscalYearStart january;
  const LoftdeskDateFormat monthFirst;
  const DateRange may(QDate(2024, 5, 1), QDate(2024, 5, 31));
  const struct {
    DateRange range;
    QDate today;
    const char* label;
  } cases[] = {
      {may, kLastOfMay, "This month"},
      // From the next day on the same days are last month's, then no period's.
      {may, QDate(2024, 6, 1), "Last month"},
      {may, QDate(2024, 7, 1), "05/01/2024 \u2013 05/31/2024"},
      {DateRange(QDate(2024, 5, 2), QDate(2024, 5, 31)), kLastOfMay, "Last 30 days"},
      {DateRange(QDate(2024, 1, 1), QDate(2024, 12, 31)), kLastOfMay, "This year"},
      {DateRange(QDate(2023, 6, 1), kLastOfMay), kLastOfMay, "Last 12 months"},
      // A one-day range from the global search.
      {DateRange(QDate(2024, 3, 7), QDate(2024, 3, 7)), kLastOfMay, "03/07/2024 \u2013 03/07/2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(dateRangeChipLabel(c.range, c.today, january, monthFirst), QString::fromUtf8(c.label));
  }
  EXPECT_EQ(matchFilterPeriod(std::nullopt, kLastOfMay, january), std::nullopt);
}

TEST(FilterWords, AmountRangesShowTheirBoundsInTheAccountsStyle) {
  EXPECT_EQ(amountRangeLabel({Decimal::parse("20"), Decimal::parse("50")}, kDollars),
            QStringLiteral("$20.00 \u2013 $50.00"));
  EXPECT_EQ(amountRangeLabel({std::nullopt, Decimal::parse("0")}, kDollars), QStringLiteral("\u2264 $0.00"));
  EXPECT_EQ(amountRangeLabel({Decimal::parse("1234.5"), std::nullopt}, kDollars), QStringLiteral("\u2265 $1,234.50"));
}

class FilterChipsTest : public ::testing::Test {
 protected:
  FilterChipsTest() {
    inputs.catalogue = &english;
    inputs.categories = categories;
    inputs.payees = payees;
    inputs.tags = tags;
    inputs.moneyStyle = kDollars;
    inputs.today = kLastOfMay;
  }
  static std::vector<QString> labels(const std::vector<FilterChip>& chips) {
    std::vector<QString> out;
    for (const FilterChip& chip : chips) out.push_back(chip.label);
    return out;
  }

  AppLocalizationsEn english;
  std::vector<Category> categories{{.id = 1, .name = QStringLiteral("Rent")}, {.id = 2, .name = QStringLiteral("Food")}};
  std::vector<Payee> payees{{.id = 7, .name = QStringLiteral("Market")}};
  std::vector<Tag> tags{{.id = 3, .name = QStringLiteral("Trip")}};
  FilterChipInputs inputs;
};

TEST_F(FilterChipsTest, OneChipPerActivePartInAFixedOrderWithNamesInTheOrderChosen) {
  RegisterQuery query;
  query.text = QStringLiteral("  rent ");
  query.tagIds = {3};
  query.payeeIds = {7};
  // Category 9 was deleted after it was chosen.
  query.categoryIds = {2, 9, 1};
  query.amount = AmountRange{Decimal::parse("20"), Decimal::parse("50")};
  query.unreconciledOnly = true;
  query.states = {TransactionState::reconciled, TransactionState::uncleared};
  query.type = TypeFilter::withdrawals;
  query.dateRange = DateRange(QDate(2024, 5, 1), QDate(2024, 5, 31));
  EXPECT_EQ(labels(filterChips(query, inputs)),
            (std::vector<QString>{QStringLiteral("Search: rent"), QStringLiteral("This month"),
                                  QStringLiteral("Withdrawals"), QStringLiteral("Reconciled, Uncleared"),
                                  QStringLiteral("Unreconciled only"), QStringLiteral("$20.00 \u2013 $50.00"),
                                  QStringLiteral("Category: Food, #9, Rent"), QStringLiteral("Payee: Market"),
                                  QStringLiteral("Tags: Trip")}));
  // While the lists load every id shows as its number.
  inputs.categories = {};
  inputs.payees = {};
  inputs.tags = {};
  const std::vector<FilterChip> loading = filterChips(query, inputs);
  EXPECT_EQ(loading[6].label, QStringLiteral("Category: #2, #9, #1"));
  EXPECT_EQ(loading[8].label, QStringLiteral("Tags: #3"));
}

TEST_F(FilterChipsTest, BlankTextMakesNoChipAndEachChipRemovesOnlyItsPart) {
  EXPECT_TRUE(filterChips(RegisterQuery{.text = QStringLiteral("   ")}, inputs).empty());

  RegisterQuery full;
  full.text = QStringLiteral("x");
  full.dateRange = DateRange(QDate(2024, 1, 1), QDate(2024, 1, 2));
  full.categoryIds = {1};
  full.payeeIds = {7};
  full.tagIds = {3};
  full.amount = AmountRange{std::nullopt, Decimal::parse("5")};
  full.states = {TransactionState::cleared};
  full.type = TypeFilter::transfers;
  full.unreconciledOnly = true;
  const std::vector<FilterChip> chips = filterChips(full, inputs);
  ASSERT_EQ(chips.size(), 9U);
  for (const FilterChip& chip : chips) {
    SCOPED_TRACE(chipObjectName(chip.kind).toStdString());
    const RegisterQuery less = withoutChip(full, chip.kind);
    const std::vector<FilterChip> left = filterChips(less, inputs);
    EXPECT_EQ(left.size(), 8U);
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const FilterChip& c) { return c.kind == chip.kind; }));
  }
  EXPECT_EQ(withoutChip(full, FilterChipKind::date).dateRange, std::nullopt);
  EXPECT_EQ(withoutChip(full, FilterChipKind::amount).amount, std::nullopt);
}

TEST(FiltersDraft, ApplyReadsTheBoundsAndResolvesThePeriodToFixedDays) {
  const NumberMarks marks;
  RegisterQuery opened;
  opened.text = QStringLiteral("rent");
  // A one-day range is none of the periods: the dialog opens on any time.
  opened.dateRange = DateRange(QDate(2024, 3, 7), QDate(2024, 3, 7));
  opened.amount = AmountRange{Decimal::parse("12.5"), std::nullopt};
  FiltersDraft draft = FiltersDraft::of(opened, marks, kLastOfMay, FiscalYearStart());
  EXPECT_EQ(draft.period, std::nullopt);
  EXPECT_EQ(draft.minText, QStringLiteral("12.5"));
  EXPECT_EQ(draft.maxText, QString());

  RegisterQuery applied = appliedQuery(opened, draft, marks, kLastOfMay, FiscalYearStart());
  EXPECT_EQ(applied.dateRange, std::nullopt) << "Apply removes the one-day range";
  EXPECT_EQ(applied.text, QStringLiteral("rent"));

  draft.minText = QStringLiteral("50");
  draft.maxText = QStringLiteral("-20");
  draft.period = PeriodType::currentMonth;
  draft.states = {TransactionState::imported, TransactionState::cleared};
  applied = appliedQuery(opened, draft, marks, kLastOfMay, FiscalYearStart());
  EXPECT_EQ(applied.amount, (AmountRange{Decimal::parse("20"), Decimal::parse("50")}));
  EXPECT_EQ(applied.dateRange, DateRange(QDate(2024, 5, 1), QDate(2024, 5, 31)));
  EXPECT_EQ(applied.states, (RegisterStateSet{TransactionState::imported, TransactionState::cleared}));

  // A bound that does not read is dropped; a formula counts by its value.
  draft.minText = QStringLiteral("abc");
  draft.maxText = QStringLiteral("10+5");
  applied = appliedQuery(opened, draft, marks, kLastOfMay, FiscalYearStart());
  EXPECT_EQ(applied.amount, (AmountRange{std::nullopt, Decimal::parse("15")}));
  draft.maxText = QStringLiteral("(");
  EXPECT_EQ(appliedQuery(opened, draft, marks, kLastOfMay, FiscalYearStart()).amount, std::nullopt);
}

}  // namespace
}  // namespace pv
