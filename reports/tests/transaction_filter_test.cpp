#include "reports/filtering/transaction_filter.h"

#include <gmock/gmock.h>

#include <set>
#include <span>

#include "database/testing/test_database.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/filtering/shared_split_groups.h"
#include "reports/totals/category_totals.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using reports_testing::idsOf;
using reports_testing::kLedgerDay;
using reports_testing::openCriteria;
using reports_testing::TestLedger;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr qint64 kFilterChecking = 1;
constexpr qint64 kFilterSavings = 2;
constexpr qint64 kFilterCard = 3;
constexpr qint64 kFilterClosed = 4;

std::vector<qint64> keptIds(const TestLedger& ledger, const ReportFilterCriteria& criteria) {
  return idsOf(ledger.view(criteria).transactions());
}

// Checking -> savings, savings -> card, a withdrawal from the card with a
// line into checking, a plain withdrawal from savings.
TestLedger transfersLedger() {
  TestLedger ledger;
  for (qint64 id : {kFilterChecking, kFilterSavings, kFilterCard}) ledger.account(id);
  ledger.transfer(kFilterChecking, kFilterSavings, "500");        // 1
  ledger.transfer(kFilterSavings, kFilterCard, "40");             // 2
  const qint64 mixed = ledger.withdrawal(kFilterCard, "100").id;  // 3
  ledger.line(mixed, 7, "60");
  ledger.transferLine(mixed, kFilterChecking, "40");
  ledger.withdrawal(kFilterSavings, "12");  // 4
  return ledger;
}

TEST(TransactionFilter, TransfersPassOnlyWhenIncludedAndThroughTheChosenAccounts) {
  const TestLedger ledger = transfersLedger();
  ReportFilterCriteria excluded = openCriteria();
  ReportFilterCriteria excludedOnChecking = openCriteria();
  excludedOnChecking.useAccountsFilter = true;
  excludedOnChecking.accountIds = {kFilterChecking, kFilterSavings};
  ReportFilterCriteria included = openCriteria();
  included.includeTransfers = true;
  ReportFilterCriteria onChecking = included;
  onChecking.useAccountsFilter = true;
  onChecking.accountIds = {kFilterChecking};
  ReportFilterCriteria onCard = onChecking;
  onCard.accountIds = {kFilterCard};

  struct Case {
    const char* name;
    const ReportFilterCriteria& criteria;
    std::vector<qint64> kept;
  };
  const Case cases[] = {
      {"transfers excluded", excluded, {3, 4}},
      {"excluded, both transfer accounts chosen", excludedOnChecking, {4}},
      {"included, no account filter", included, {1, 2, 3, 4}},
      // 1 runs out of checking; 3 pays into it through a line; 2 and 4 never touch it.
      {"included, checking chosen", onChecking, {1, 3}},
      {"included, card chosen", onCard, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keptIds(ledger, c.criteria), c.kept);
  }
}

TEST(TransactionFilter, ClosedAccountsAreTestedOnTheTransactionsOwnAccountOnly) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.account(kFilterClosed, true);
  ledger.transfer(kFilterClosed, kFilterChecking, "30");  // from the closed account
  ledger.transfer(kFilterChecking, kFilterClosed, "20");  // into it
  ledger.withdrawal(kFilterClosed, "5");
  ReportFilterCriteria criteria = openCriteria();
  criteria.includeTransfers = true;
  EXPECT_THAT(keptIds(ledger, criteria), ElementsAre(1, 2, 3));
  criteria.includeClosedAccounts = false;
  EXPECT_THAT(keptIds(ledger, criteria), ElementsAre(2));
  const FilteredReportView view = ledger.view(criteria);
  ASSERT_EQ(view.reportAccounts().size(), 1U);
  EXPECT_EQ(view.reportAccounts()[0].id, kFilterChecking);
  EXPECT_EQ(view.accounts().size(), 2U);
}

TEST(TransactionFilter, SearchTextIsTrimmedLowerCasedAndFoundInMemosNumbersAndLineMemos) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.withdrawal(kFilterChecking, "10").comment = QStringLiteral("weekly groceries run");  // 1
  ledger.withdrawal(kFilterChecking, "11").number = QStringLiteral("inv-groceries-7");        // 2
  const qint64 split = ledger.withdrawal(kFilterChecking, "12").id;                           // 3
  ledger.line(split, 5, "12", QStringLiteral("more Groceries"));
  ledger.withdrawal(kFilterChecking, "13").payeeId = 70;  // 4: a payee of that name is not searched
  ledger.withdrawal(kFilterChecking, "14").comment = QStringLiteral("ΟΔΟΣ");      // 5
  ledger.withdrawal(kFilterChecking, "15").comment = QStringLiteral("İstanbul");  // 6

  struct Case {
    QString text;
    std::vector<qint64> kept;
  };
  const Case cases[] = {
      {QStringLiteral("  GROCERIES \t"), {1, 2, 3}},
      {QStringLiteral("   "), {1, 2, 3, 4, 5, 6}},
      {QStringLiteral("οδοσ"), {5}},
      // Lower-casing keeps a final sigma apart; case folding would match it.
      {QStringLiteral("ς"), {}},
      // The full mapping of a dotted capital I is "i" and a combining dot.
      {QStringLiteral("i\u0307stanbul"), {6}},
      {QStringLiteral("10"), {}},  // amounts are not searched
  };
  const LoweredLedgerTexts lowered(ledger.transactions, ledger.splits);
  const SplitGroups lines = groupSplits(ledger.splits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    ReportFilterCriteria criteria = openCriteria();
    criteria.text = c.text;
    EXPECT_EQ(keptIds(ledger, criteria), c.kept);
    // Kept with the ledger, the lowered texts give the same answer.
    EXPECT_EQ(idsOf(filterTransactions(ledger.transactions, criteria, kLedgerDay,
                                       {.splitsByTransactionId = &lines, .loweredTexts = &lowered})),
              c.kept);
  }
}

// Reports skip the filter's pass while nothing can be dropped: any part
// that could drop a row counts.
TEST(TransactionFilter, KeepsEverythingOnlyWhileNoPartOfTheCriteriaDrops) {
  TestLedger ledger = transfersLedger();
  ledger.account(kFilterClosed);
  ledger.withdrawal(kFilterClosed, "3");
  ledger.transactions.back().payeeId = 70;
  struct Case {
    const char* name;
    void (*change)(ReportFilterCriteria&);
    bool closedAccount;
    bool everything;
  };
  const Case cases[] = {
      {"nothing on", [](ReportFilterCriteria&) {}, false, true},
      {"a closed account shown", [](ReportFilterCriteria& c) { c.includeClosedAccounts = true; }, true, true},
      {"a closed account hidden", [](ReportFilterCriteria& c) { c.includeClosedAccounts = false; }, true, false},
      {"closed accounts hidden, none closed", [](ReportFilterCriteria& c) { c.includeClosedAccounts = false; }, false,
       true},
      {"blank search text", [](ReportFilterCriteria& c) { c.text = QStringLiteral(" \t"); }, false, true},
      {"every date", [](ReportFilterCriteria& c) { c.useDateFilter = true; }, false, false},
      {"transfers left out", [](ReportFilterCriteria& c) { c.includeTransfers = false; }, false, false},
      {"accounts filter",
       [](ReportFilterCriteria& c) {
         c.useAccountsFilter = true;
         c.accountIds = {kFilterChecking, kFilterSavings, kFilterCard, kFilterClosed};
       },
       false, false},
      {"categories filter", [](ReportFilterCriteria& c) { c.useCategoriesFilter = true; }, false, false},
      {"payees filter", [](ReportFilterCriteria& c) { c.usePayeesFilter = true; }, false, false},
      {"tags filter", [](ReportFilterCriteria& c) { c.useTagsFilter = true; }, false, false},
      {"search text", [](ReportFilterCriteria& c) { c.text = QStringLiteral("x"); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFilterCriteria criteria = openCriteria();
    criteria.includeTransfers = true;
    c.change(criteria);
    TransactionFilterOptions options;
    if (c.closedAccount) options.closedAccountIds = {kFilterClosed};
    const TransactionFilter filter(criteria, kLedgerDay, options);
    EXPECT_EQ(filter.keepsEverything(), c.everything);
    if (!c.everything) continue;
    for (const LedgerTransaction& t : ledger.transactions) EXPECT_TRUE(filter.keeps(t)) << t.id;
  }
}

TEST(TransactionFilter, CategoriesMatchThroughNonTransferLinesOrTheOwnCategory) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.account(kFilterSavings);
  LedgerTransaction& plain = ledger.withdrawal(kFilterChecking, "10");  // 1
  plain.categoryId = 5;
  ledger.withdrawal(kFilterChecking, "10");                         // 2: no category
  LedgerTransaction& ownOnly = ledger.withdrawal(kFilterChecking, "30");  // 3: own category chosen, lines not
  ownOnly.categoryId = 5;
  ledger.line(3, 9, "30");
  LedgerTransaction& lineOnly = ledger.withdrawal(kFilterChecking, "30");  // 4: a line chosen, own category not
  lineOnly.categoryId = 9;
  ledger.line(4, 9, "20");
  ledger.line(4, 5, "10");
  ledger.withdrawal(kFilterChecking, "25").categoryId = 5;  // 5: only a transfer line, of a chosen category
  ledger.transferLine(5, kFilterSavings, "25").categoryId = 5;

  ReportFilterCriteria criteria = openCriteria();
  criteria.includeTransfers = true;
  criteria.useCategoriesFilter = true;
  criteria.categoryIds = {5};
  const FilteredReportView view = ledger.view(criteria);
  EXPECT_THAT(idsOf(view.transactions()), ElementsAre(1, 4));
  // Only the chosen non-transfer lines are used; every split transaction is known.
  ASSERT_EQ(view.splitLines().size(), 1U);
  EXPECT_EQ(view.splitLines()[0].id, ledger.splits[2].id);
  ASSERT_TRUE(view.splitLinesByTransaction());
  EXPECT_THAT(view.splitLinesByTransaction()->transactionIds(), ElementsAre(4));
  EXPECT_EQ(view.splitTransactionIds(), (std::unordered_set<qint64>{3, 4, 5}));

  criteria.useCategoriesFilter = false;
  const FilteredReportView unfiltered = ledger.view(criteria);
  EXPECT_EQ(unfiltered.splitLines().size(), ledger.splits.size());
  EXPECT_FALSE(unfiltered.splitLinesByTransaction());
}

TEST(TransactionFilter, PayeeAndTagFiltersDropTransactionsWithout) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.withdrawal(kFilterChecking, "1").payeeId = 8;  // 1
  ledger.withdrawal(kFilterChecking, "2");              // 2: neither payee nor tags
  ledger.withdrawal(kFilterChecking, "3").payeeId = 9;  // 3
  ledger.tags = TagsByTransaction({{3, 42}, {1, 40}, {3, 41}, {1, 40}});

  ReportFilterCriteria payees = openCriteria();
  payees.usePayeesFilter = true;
  payees.payeeIds = {8, 9};
  EXPECT_THAT(keptIds(ledger, payees), ElementsAre(1, 3));
  ReportFilterCriteria tags = openCriteria();
  tags.useTagsFilter = true;
  tags.tagIds = {42, 40};
  EXPECT_THAT(keptIds(ledger, tags), ElementsAre(1, 3));
  tags.tagIds = {99};
  EXPECT_THAT(keptIds(ledger, tags), IsEmpty());
  // No tag table at all counts as no tags.
  EXPECT_THAT(filterTransactions(ledger.transactions, tags, kLedgerDay), IsEmpty());
}

TEST(TransactionFilter, AnUnknownTypeCodeCountsAsAWithdrawal) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.add(77, kFilterChecking, "5");
  ledger.add(code(TransactionType::transfer) + (qint64{1} << 32), kFilterChecking, "6");  // must not wrap onto transfer
  ledger.add(code(TransactionType::transfer), kFilterChecking, "7");
  EXPECT_EQ(transactionTypeOf(ledger.transactions[0]), TransactionType::withdrawal);
  EXPECT_EQ(transactionTypeOf(ledger.transactions[1]), TransactionType::withdrawal);
  EXPECT_THAT(keptIds(ledger, openCriteria()), ElementsAre(1, 2));
}

// A buy's and a sale's cash entries only move money between cash and
// holdings: they go where transfers go. A dividend's stays income.
TEST(TransactionFilter, TheCashOfBuysAndSellsGoesWithTheTransfers) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.withdrawal(kFilterChecking, "250");  // 1: buy
  ledger.deposit(kFilterChecking, "400");     // 2: sell
  ledger.deposit(kFilterChecking, "30");      // 3: dividend
  ledger.withdrawal(kFilterChecking, "20");   // 4: groceries
  const auto trades = std::make_shared<const std::unordered_set<qint64>>(std::unordered_set<qint64>{1, 2});
  ReportFilterCriteria excluded = openCriteria();
  ReportFilterCriteria included = openCriteria();
  included.includeTransfers = true;

  TransactionFilterOptions options;
  options.buyAndSellCash = trades.get();
  EXPECT_THAT(idsOf(filterTransactions(ledger.transactions, excluded, kLedgerDay, options)), ElementsAre(3, 4));
  EXPECT_THAT(idsOf(filterTransactions(ledger.transactions, included, kLedgerDay, options)), ElementsAre(1, 2, 3, 4));

  // Spending by payee without transfers: the trades' cash is no one's
  // spending or income.
  FilteredReportViewInputs in = ledger.inputs(excluded);
  in.buyAndSellCash = trades;
  const FilteredReportView view = FilteredReportView::build(in);
  EXPECT_THAT(idsOf(view.transactions()), ElementsAre(3, 4));
  BaseConverter converter = view.converter();
  const std::vector<PayeeTotal> totals =
      payeeTotals(view.transactions(), view.splitLines(), view.payeeNames(), converter, view.transferSides());
  ASSERT_EQ(totals.size(), 1U);
  EXPECT_EQ(totals[0].name, QStringLiteral("(No payee)"));
  EXPECT_EQ(totals[0].income, money("30"));
  EXPECT_EQ(totals[0].expense, money("20"));
}

// Lines of transactions whose ids lie close together (looked up by offset)
// or far apart (looked up by hash), handed over out of transaction order.
TEST(SplitGroups, LinesAreGroupedInOrderFirstMetWhereverTheIdsLie) {
  constexpr qint64 kFar = 4'000'000'000'000LL;
  struct Layout {
    qint64 first, second, third;  // the owners of the lines first, second, second, first, third, first
    std::vector<qint64> absent;   // below, between and above them
  };
  for (const Layout& layout : {Layout{7, 3, 5, {2, 4, 6, 8}}, Layout{7, -kFar, kFar, {-kFar - 1, 6, 8, kFar + 1}}}) {
    SCOPED_TRACE(layout.second);
    std::vector<LedgerSplit> lines;
    for (const qint64 owner : {layout.first, layout.second, layout.second, layout.first, layout.third, layout.first}) {
      lines.push_back(LedgerSplit{.id = static_cast<qint64>(lines.size()) + 1, .transactionId = owner});
    }
    const SplitGroups groups(lines);
    const auto lineIdsOf = [&groups](qint64 transactionId) {
      std::vector<qint64> ids;
      for (const LedgerSplit* line : groups.linesOf(transactionId)) ids.push_back(line->id);
      return ids;
    };
    EXPECT_THAT(groups.transactionIds(), ElementsAre(layout.first, layout.second, layout.third));
    EXPECT_THAT(lineIdsOf(layout.first), ElementsAre(1, 4, 6));
    EXPECT_THAT(lineIdsOf(layout.second), ElementsAre(2, 3));
    EXPECT_THAT(lineIdsOf(layout.third), ElementsAre(5));
    for (const qint64 absent : layout.absent) EXPECT_THAT(lineIdsOf(absent), IsEmpty()) << absent;
  }
  EXPECT_TRUE(SplitGroups().linesOf(1).empty());
  EXPECT_TRUE(SplitGroups(std::vector<LedgerSplit>{}).empty());
}

TEST(FilteredReportView, DatesAreCalendarDaysInEveryZone) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.withdrawal(kFilterChecking, "1", QDate(2026, 2, 28));  // 1
  ledger.withdrawal(kFilterChecking, "2", QDate(2026, 3, 1));   // 2
  ledger.withdrawal(kFilterChecking, "3", QDate(2026, 3, 31));  // 3
  ledger.withdrawal(kFilterChecking, "4", QDate(2026, 4, 1));   // 4
  ReportFilterCriteria month = openCriteria();
  month.useDateFilter = true;
  month.period = Period(PeriodType::currentMonth);
  ReportFilterCriteria custom = month;
  custom.period = Period(PeriodType::customDates, QDate(2026, 2, 28), QDate(2026, 3, 1));
  ReportFilterCriteria all = month;
  all.period = Period(PeriodType::allDates);

  struct Case {
    const char* name;
    const ReportFilterCriteria& criteria;
    QDate today;
    DateRange range;
    std::vector<qint64> kept;
  };
  const Case cases[] = {
      {"current month, both ends kept", month, QDate(2026, 3, 15), {QDate(2026, 3, 1), QDate(2026, 3, 31)}, {2, 3}},
      {"custom days", custom, QDate(2026, 6, 1), {QDate(2026, 2, 28), QDate(2026, 3, 1)}, {1, 2}},
      {"all dates", all, QDate(2030, 1, 1), {QDate(2026, 2, 28), QDate(2026, 4, 1)}, {1, 2, 3, 4}},
      // Off: no date test, the range runs first to last transaction.
      {"date filter off", openCriteria(), QDate(2030, 1, 1), {QDate(2026, 2, 28), QDate(2026, 4, 1)}, {1, 2, 3, 4}},
  };
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    const testing::ScopedLocalZone local(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.name);
      const FilteredReportView view = ledger.view(c.criteria, c.today);
      EXPECT_EQ(view.range(), c.range);
      EXPECT_EQ(idsOf(view.transactions()), c.kept);
    }
  }
  const TestLedger empty;
  EXPECT_EQ(empty.view(openCriteria(), QDate(2026, 5, 5)).range(), DateRange(QDate(2026, 5, 5), QDate(2026, 5, 5)));
}

// Picked rows with their dates beside them are held to the period by those
// dates; the rest of the filter still reads the rows.
TEST(FilteredReportView, PickedRowsWithTheirDatesKeepWhatTheRowsWouldKeep) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.account(kFilterSavings);
  ledger.withdrawal(kFilterChecking, "1", QDate(2026, 2, 28));
  ledger.withdrawal(kFilterChecking, "2", QDate(2026, 3, 1)).payeeId = 9;
  ledger.withdrawal(kFilterSavings, "3", QDate(2026, 3, 31));
  ledger.withdrawal(kFilterChecking, "4", QDate(2026, 4, 1)).payeeId = 9;
  ledger.transfer(kFilterChecking, kFilterSavings, "5", QDate(2026, 3, 2));
  ReportFilterCriteria month = openCriteria();
  month.useDateFilter = true;
  month.period = Period(PeriodType::currentMonth);
  ReportFilterCriteria custom = month;
  custom.period = Period(PeriodType::customDates, QDate(2026, 3, 31), QDate(2026, 4, 1));
  ReportFilterCriteria payee = month;
  payee.usePayeesFilter = true;
  payee.payeeIds = {9};
  ReportFilterCriteria transfers = custom;
  transfers.period = Period(PeriodType::customDates, QDate(2026, 3, 2), QDate(2026, 3, 2));
  transfers.includeTransfers = true;

  auto picked = std::make_shared<PickedTransactions>();
  picked->list = std::make_shared<const SharedRows<LedgerTransaction>>(ledger.transactions);
  for (const LedgerTransaction& t : *picked->list) {
    if (t.id == 3) continue;  // out of scope
    picked->rows.push_back(&t);
    picked->dates.push_back(t.date);
  }
  TestLedger rowsAlone = ledger;
  std::erase_if(rowsAlone.transactions, [](const LedgerTransaction& t) { return t.id == 3; });
  const struct {
    const char* name;
    const ReportFilterCriteria& criteria;
    std::vector<qint64> kept;
  } cases[] = {
      {"current month, transfers excluded", month, {2}},
      {"custom days", custom, {4}},
      {"payee in the month", payee, {2}},
      {"a transfer on its day", transfers, {5}},
      {"date filter off", openCriteria(), {1, 2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilteredReportViewInputs in = ledger.inputs(c.criteria, QDate(2026, 3, 15));
    in.transactions = nullptr;
    in.pickedTransactions = picked;
    const FilteredReportView fromPicked = FilteredReportView::build(in);
    EXPECT_EQ(idsOf(fromPicked.transactions()), c.kept);
    EXPECT_EQ(idsOf(rowsAlone.view(c.criteria, QDate(2026, 3, 15)).transactions()), c.kept);
    EXPECT_EQ(fromPicked.range(), rowsAlone.view(c.criteria, QDate(2026, 3, 15)).range());
  }
}

TEST(FilteredReportView, SharesTheLedgerListsWhereNothingIsDropped) {
  const TestLedger ledger = transfersLedger();
  ReportFilterCriteria criteria = openCriteria();
  criteria.includeTransfers = true;
  const FilteredReportViewInputs in = ledger.inputs(criteria);
  const FilteredReportView view = FilteredReportView::build(in);
  ASSERT_EQ(view.transactions().size(), in.transactions->size());
  EXPECT_EQ(&view.transactions()[0], in.transactions->data());
  EXPECT_EQ(&view.allTransactions()[0], in.transactions->data());
  EXPECT_EQ(view.sharedSplitLines(), in.splits);
  EXPECT_EQ(&view.splits(), in.splits.get());

  criteria.includeTransfers = false;
  const FilteredReportViewInputs fewer = ledger.inputs(criteria);
  const FilteredReportView filtered = FilteredReportView::build(fewer);
  // The kept rows are those of the list itself, not copies.
  ASSERT_LT(filtered.transactions().size(), fewer.transactions->size());
  ASSERT_FALSE(filtered.transactions().empty());
  for (const LedgerTransaction& kept : filtered.transactions()) {
    EXPECT_TRUE(&kept >= fewer.transactions->data() && &kept < fewer.transactions->data() + fewer.transactions->size());
  }
  EXPECT_EQ(&filtered.allTransactions()[0], fewer.transactions->data());
  EXPECT_EQ(filtered.allTransactions().size(), fewer.transactions->size());

  // Rows picked out of a list of shared chunks are read there, those the
  // filter keeps too.
  auto picked = std::make_shared<PickedTransactions>();
  picked->list = std::make_shared<const SharedRows<LedgerTransaction>>(ledger.transactions);
  for (const LedgerTransaction& t : *picked->list) {
    if (t.id != 1) picked->rows.push_back(&t);
  }
  FilteredReportViewInputs pickedIn = ledger.inputs(criteria);
  pickedIn.transactions = nullptr;
  pickedIn.pickedTransactions = picked;
  const FilteredReportView fromPicked = FilteredReportView::build(pickedIn);
  EXPECT_THAT(idsOf(fromPicked.transactions()), ElementsAre(3, 4));
  EXPECT_THAT(idsOf(fromPicked.allTransactions()), ElementsAre(2, 3, 4));
  std::set<const LedgerTransaction*> inList;
  for (const LedgerTransaction& t : *picked->list) inList.insert(&t);
  for (const LedgerTransaction& kept : fromPicked.transactions()) EXPECT_TRUE(inList.contains(&kept)) << kept.id;
  EXPECT_EQ(fromPicked.enclosingTransactions().size(), ledger.transactions.size());
  // Null lists and criteria stand for empty ones and the start criteria.
  const FilteredReportView bare = FilteredReportView::build({.today = kLedgerDay});
  EXPECT_THAT(bare.transactions(), IsEmpty());
  EXPECT_EQ(bare.criteria(), *startCriteria());
}

// Grouping kept with the lines is the one every run reads, its lines
// standing for those given, and it lives as long as the views made with it.
TEST(FilteredReportView, RunsShareTheSplitGroupingKeptWithTheLines) {
  const TestLedger ledger = transfersLedger();
  ReportFilterCriteria criteria = openCriteria();
  criteria.includeTransfers = true;
  FilteredReportViewInputs in = ledger.inputs(criteria);
  auto kept = std::make_shared<const SharedSplitGroups>(in.splits);
  in.splits = nullptr;
  in.splitGroups = kept;
  const FilteredReportView first = FilteredReportView::build(in);
  const FilteredReportView second = FilteredReportView::build(in);
  EXPECT_EQ(&first.splits(), kept->lines().get());
  EXPECT_EQ(&first.splitGroups(), &kept->groups());
  EXPECT_EQ(&second.splitGroups(), &kept->groups());
  EXPECT_EQ(&first.splitLineGroups(), &kept->groups());
  EXPECT_EQ(idsOf(first.transactions()), idsOf(ledger.view(criteria).transactions()));

  const SplitGroups* grouping = &kept->groups();
  in.splitGroups = nullptr;
  kept = nullptr;
  ASSERT_EQ(&first.splitGroups(), grouping);
  EXPECT_THAT(first.splitGroups().transactionIds(), ElementsAre(3));
}

TEST(FilteredReportView, TransferSidesHoldTheChosenAccountsOnlyWhileTransfersAreIncluded) {
  TestLedger ledger;
  ledger.account(kFilterChecking);
  ledger.account(kFilterSavings);
  ledger.account(kFilterClosed, true);
  ReportFilterCriteria criteria = openCriteria();
  EXPECT_FALSE(ledger.view(criteria).transferSides());
  criteria.includeTransfers = true;
  criteria.includeClosedAccounts = false;
  criteria.useAccountsFilter = true;
  criteria.accountIds = {kFilterChecking, kFilterClosed, 99};
  const std::optional<TransferSides> sides = ledger.view(criteria).transferSides();
  ASSERT_TRUE(sides);
  EXPECT_TRUE(sides->inside(kFilterChecking));
  EXPECT_TRUE(sides->inside(kFilterClosed));  // closed accounts count as inside
  EXPECT_FALSE(sides->inside(kFilterSavings));
  EXPECT_FALSE(sides->inside(99));  // chosen but not in scope
  EXPECT_FALSE(sides->inside(std::nullopt));
}

}  // namespace
}  // namespace pv
