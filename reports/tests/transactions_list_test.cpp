#include "reports/months/transactions_list.h"

#include <gmock/gmock.h>

#include "reports/tests/report_row_printers.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using reports_testing::kLedgerDay;
using reports_testing::money;
using reports_testing::openCriteria;
using reports_testing::ledgerWithAccounts;
using reports_testing::TestLedger;

constexpr qint64 kListChecking = 1;
constexpr qint64 kListSavings = 2;
constexpr qint64 kListBroker = 3;
constexpr qint64 kListGroceries = 10;
constexpr qint64 kListHousehold = 11;
constexpr qint64 kListMoving = 12;
constexpr qint64 kListShop = 50;

const NameTable kListAccounts = {{kListChecking, QStringLiteral("Checking")},
                                 {kListSavings, QStringLiteral("Savings")},
                                 {kListBroker, QStringLiteral("Broker")}};
const NameTable kListCategories = {{kListGroceries, QStringLiteral("Food:Groceries")},
                                   {kListHousehold, QStringLiteral("Home:Household")},
                                   {kListMoving, QStringLiteral("Moving")}};
const NameTable kListPayees = {{kListShop, QStringLiteral("Corner Shop")}};

TestLedger ledgerWithBroker() { return ledgerWithAccounts({kListChecking, kListSavings, kListBroker}); }

// The criteria the list is built under: transfers in or out, the accounts
// filter on when `accounts` is set, the categories filter when `categories` is.
ReportFilterCriteria criteria(bool transfers, std::optional<std::set<qint64>> accounts = std::nullopt,
                              std::optional<std::set<qint64>> categories = std::nullopt) {
  ReportFilterCriteria c = openCriteria();
  c.includeTransfers = transfers;
  if (accounts) {
    c.useAccountsFilter = true;
    c.accountIds = *accounts;
  }
  if (categories) {
    c.useCategoriesFilter = true;
    c.categoryIds = *categories;
  }
  return c;
}

// As the report builds it: the filtered view's transactions and lines.
std::vector<TxnRow> listed(const TestLedger& ledger, const ReportFilterCriteria& c,
                           const NameTable& accounts = kListAccounts) {
  const FilteredReportView view = ledger.view(c);
  return transactionsList(
      view.transactions(), accounts, kListCategories, kListPayees, view.splitLinesByTransaction(),
      groupSplits(view.splits()), view.splitTransactionIds(),
      [](const QString& name) { return QStringLiteral("Transfer from ") + name; },
      [](const QString& name) { return QStringLiteral("Transfer to ") + name; }, view.transferSides());
}

TxnRow listRow(qint64 id, qint64 accountId, const char* payee, const char* category, const char* withdrawal,
           const char* deposit) {
  const auto name = kListAccounts.find(accountId);
  return TxnRow{id,
                kLedgerDay,
                name == kListAccounts.end() ? QString() : name->second,
                QString::fromUtf8(payee),
                QString::fromUtf8(category),
                money(withdrawal),
                money(deposit),
                accountId};
}

struct ListCase {
  const char* name;
  TestLedger ledger;
  ReportFilterCriteria criteria;
  std::vector<TxnRow> expected;
};

TEST(TransactionsList, TransfersListOneRowPerSideInsideTheReport) {
  std::vector<ListCase> cases;
  {
    TestLedger l = ledgerWithBroker();
    l.transfer(kListChecking, kListSavings, "-200").categoryId = kListMoving;
    cases.push_back({"both inside",
                     l,
                     criteria(true),
                     {listRow(1, kListChecking, "Transfer to Savings", "Moving", "200", "0"),
                      listRow(1, kListSavings, "Transfer from Checking", "Moving", "0", "200")}});
    cases.push_back({"savings alone",
                     l,
                     criteria(true, std::set<qint64>{kListSavings}),
                     {listRow(1, kListSavings, "Transfer from Checking", "Moving", "0", "200")}});
  }
  {
    TestLedger l = ledgerWithBroker();
    l.transfer(kListBroker, kListChecking, "100").transferAmount = money("-90");  // arrives as 90
    l.transfer(kListChecking, std::nullopt, "5");                                 // no destination: trimmed text
    cases.push_back({"other currency and no destination",
                     l,
                     criteria(true),
                     {listRow(1, kListBroker, "Transfer to Checking", "", "100", "0"),
                      listRow(1, kListChecking, "Transfer from Broker", "", "0", "90"),
                      listRow(2, kListChecking, "Transfer to", "", "5", "0")}});
  }
  {
    // Deposit of 100 into checking: 30 of income, 70 taken from savings.
    TestLedger l = ledgerWithBroker();
    const qint64 d = l.deposit(kListChecking, "100").id;
    l.transactions.back().payeeId = kListShop;
    l.line(d, kListGroceries, "30");
    l.transferLine(d, kListSavings, "70").categoryId = kListMoving;
    cases.push_back({"split deposit with a transfer line",
                     l,
                     criteria(true),
                     {listRow(1, kListChecking, "Corner Shop", "Food:Groceries", "0", "30"),
                      listRow(1, kListSavings, "Transfer to Checking", "Moving", "70", "0"),
                      listRow(1, kListChecking, "Transfer from Savings", "Moving", "0", "70")}});
    cases.push_back({"split deposit, savings alone inside",
                     l,
                     criteria(true, std::set<qint64>{kListSavings}),
                     {listRow(1, kListSavings, "Transfer to Checking", "Moving", "70", "0")}});
    cases.push_back({"split deposit, transfers excluded",
                     l,
                     criteria(false),
                     {listRow(1, kListChecking, "Corner Shop", "Split", "0", "100")}});
    cases.push_back({"split deposit, categories filter on",
                     l,
                     criteria(true, std::nullopt, std::set<qint64>{kListGroceries, kListMoving}),
                     {listRow(1, kListChecking, "Corner Shop", "Food:Groceries", "0", "30")}});
  }
  {
    TestLedger l = ledgerWithBroker();
    const qint64 d = l.deposit(kListChecking, "30").id;
    l.line(d, kListGroceries, "100");
    l.transferLine(d, kListSavings, "-70");  // a negative line sends the money to savings
    cases.push_back({"negative transfer line",
                     l,
                     criteria(true),
                     {listRow(1, kListChecking, "", "Food:Groceries", "0", "100"),
                      listRow(1, kListChecking, "Transfer to Savings", "", "70", "0"),
                      listRow(1, kListSavings, "Transfer from Checking", "", "0", "70")}});
  }
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.ledger, c.criteria), c.expected);
  }
}

TEST(TransactionsList, SplitsShowWholeOrByMatchingLine) {
  std::vector<ListCase> cases;
  {
    TestLedger l = ledgerWithBroker();
    const qint64 w = l.withdrawal(kListChecking, "100").id;
    l.transactions.back().payeeId = kListShop;
    l.transactions.back().categoryId = kListMoving;  // not shown for a split
    l.line(w, kListGroceries, "80");
    l.line(w, kListHousehold, "40");
    l.line(w, kListGroceries, "-20");  // a refund line keeps its sign
    l.withdrawal(kListChecking, "7").categoryId = kListHousehold;
    l.add(99, kListChecking, "-3");  // an unknown type lists as a withdrawal
    cases.push_back(
        {"categories filter off",
         l,
         criteria(false),
         {listRow(1, kListChecking, "Corner Shop", "Split", "100", "0"),
          listRow(2, kListChecking, "", "Home:Household", "7", "0"), listRow(3, kListChecking, "", "", "3", "0")}});
    cases.push_back({"categories filter on one of its categories",
                     l,
                     criteria(false, std::nullopt, std::set<qint64>{kListGroceries}),
                     {listRow(1, kListChecking, "Corner Shop", "Food:Groceries", "80", "0"),
                      listRow(1, kListChecking, "Corner Shop", "Food:Groceries", "-20", "0")}});
  }
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.ledger, c.criteria), c.expected);
  }
}

TEST(TransactionsList, MissingNamesShowEmptyTexts) {
  TestLedger l = ledgerWithBroker();
  l.account(9);
  l.withdrawal(9, "12").payeeId = 404;
  l.transactions.back().categoryId = 405;
  l.transfer(kListChecking, kListSavings, "15");
  const NameTable onlySavings = {{kListSavings, QStringLiteral("Savings")}};
  const std::vector<TxnRow> rows = listed(l, criteria(true), onlySavings);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0], (TxnRow{1, kLedgerDay, "", "", "", money("12"), money("0"), 9}));
  EXPECT_EQ(rows[1], (TxnRow{2, kLedgerDay, "", "Transfer to Savings", "", money("15"), money("0"), kListChecking}));
  EXPECT_EQ(rows[2], (TxnRow{2, kLedgerDay, "Savings", "Transfer from", "", money("0"), money("15"), kListSavings}));

  // Without sides, a transfer from an account without a name is shown for
  // the named receiving account, as money in.
  l.transactions.back().transferAmount = money("14");
  const std::vector<LedgerTransaction> transfer = {l.transactions.back()};
  EXPECT_THAT(transactionsList(transfer, onlySavings, kListCategories, kListPayees, std::nullopt, SplitGroups(), {}, {},
                               {}, std::nullopt),
              ::testing::ElementsAre(TxnRow{2, kLedgerDay, "Savings", "", "", money("0"), money("14"), kListSavings}));
  // Both named: the whole transfer as money out of its own account.
  EXPECT_THAT(transactionsList(transfer, kListAccounts, kListCategories, kListPayees, std::nullopt, SplitGroups(), {},
                               {}, {}, std::nullopt),
              ::testing::ElementsAre(listRow(2, kListChecking, "", "", "15", "0")));
}

// The report streams the rows into its grids, sized from their count: the
// stream and the count agree with the list for every shape of row.
TEST(TransactionsList, TheStreamedRowsAndTheirCountAgreeWithTheList) {
  TestLedger l = ledgerWithBroker();
  l.transfer(kListChecking, kListSavings, "200").categoryId = kListMoving;
  l.transfer(kListBroker, kListChecking, "100").transferAmount = money("-90");
  const qint64 d = l.deposit(kListChecking, "100").id;
  l.line(d, kListGroceries, "30");
  l.transferLine(d, kListSavings, "-70");
  const qint64 w = l.withdrawal(kListSavings, "50").id;
  l.line(w, kListGroceries, "20");
  l.line(w, kListHousehold, "30");
  l.withdrawal(kListChecking, "7").categoryId = kListHousehold;
  const std::vector<std::pair<const char*, ReportFilterCriteria>> cases = {
      {"transfers in", criteria(true)},
      {"transfers out", criteria(false)},
      {"savings alone", criteria(true, std::set<qint64>{kListSavings})},
      {"categories filter", criteria(true, std::nullopt, std::set<qint64>{kListGroceries})},
      {"categories filter without transfers", criteria(false, std::nullopt, std::set<qint64>{kListHousehold})},
  };
  const TransferLabel from = [](const QString& name) { return QStringLiteral("Transfer from ") + name; };
  const TransferLabel to = [](const QString& name) { return QStringLiteral("Transfer to ") + name; };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    const FilteredReportView view = l.view(c);
    const std::vector<TxnRow> expected = listed(l, c);
    std::vector<TxnRow> streamed;
    forEachTransactionRow(view.transactions(), kListAccounts, kListCategories, kListPayees,
                          view.splitLinesByTransaction(), view.splitGroups(), from, to, view.transferSides(),
                          [&streamed](TxnRow& row) { streamed.push_back(row); });
    EXPECT_EQ(streamed, expected);
    EXPECT_EQ(transactionsListSize(view.transactions(), view.splitLinesByTransaction(), view.splitGroups(),
                                   view.transferSides()),
              expected.size());
  }
}

}  // namespace
}  // namespace pv
