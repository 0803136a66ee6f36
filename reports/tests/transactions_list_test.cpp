#include "reports/months/transactions_list.h"

#include <gmock/gmock.h>

#include "reports/tests/test_ledger.h"

namespace pv {

void PrintTo(const TxnRow& r, std::ostream* os) {
  *os << "#" << r.transactionId << " " << r.date.toString(Qt::ISODate).toStdString() << " [" << r.accountId << " "
      << r.account.toStdString() << "] '" << r.payee.toStdString() << "' '" << r.category.toStdString() << "' -"
      << r.withdrawal.toStdString() << " +" << r.deposit.toStdString();
}

namespace {

using reports_testing::kLedgerDay;
using reports_testing::money;
using reports_testing::openCriteria;
using reports_testing::ledgerWithAccounts;
using reports_testing::TestLedger;

constexpr qint64 kChecking = 1;
constexpr qint64 kSavings = 2;
constexpr qint64 kBroker = 3;
constexpr qint64 kGroceries = 10;
constexpr qint64 kHousehold = 11;
constexpr qint64 kMoving = 12;
constexpr qint64 kShop = 50;

const NameTable kAccounts = {{kChecking, QStringLiteral("Checking")},
                             {kSavings, QStringLiteral("Savings")},
                             {kBroker, QStringLiteral("Broker")}};
const NameTable kCategories = {{kGroceries, QStringLiteral("Food:Groceries")},
                               {kHousehold, QStringLiteral("Home:Household")},
                               {kMoving, QStringLiteral("Moving")}};
const NameTable kPayees = {{kShop, QStringLiteral("Corner Shop")}};

TestLedger threeAccounts() { return ledgerWithAccounts({kChecking, kSavings, kBroker}); }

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
                           const NameTable& accounts = kAccounts) {
  const FilteredReportView view = ledger.view(c);
  return transactionsList(
      view.transactions(), accounts, kCategories, kPayees, view.splitLinesByTransaction(), groupSplits(view.splits()),
      view.splitTransactionIds(), [](const QString& name) { return QStringLiteral("Transfer from ") + name; },
      [](const QString& name) { return QStringLiteral("Transfer to ") + name; }, view.transferSides());
}

TxnRow row(qint64 id, qint64 accountId, const char* payee, const char* category, const char* withdrawal,
           const char* deposit) {
  const auto name = kAccounts.find(accountId);
  return TxnRow{id,
                kLedgerDay,
                name == kAccounts.end() ? QString() : name->second,
                QString::fromUtf8(payee),
                QString::fromUtf8(category),
                money(withdrawal),
                money(deposit),
                accountId};
}

struct Case {
  const char* name;
  TestLedger ledger;
  ReportFilterCriteria criteria;
  std::vector<TxnRow> expected;
};

TEST(TransactionsList, TransfersListOneRowPerSideInsideTheReport) {
  std::vector<Case> cases;
  {
    TestLedger l = threeAccounts();
    l.transfer(kChecking, kSavings, "-200").categoryId = kMoving;
    cases.push_back({"both inside",
                     l,
                     criteria(true),
                     {row(1, kChecking, "Transfer to Savings", "Moving", "200", "0"),
                      row(1, kSavings, "Transfer from Checking", "Moving", "0", "200")}});
    cases.push_back({"savings alone",
                     l,
                     criteria(true, std::set<qint64>{kSavings}),
                     {row(1, kSavings, "Transfer from Checking", "Moving", "0", "200")}});
  }
  {
    TestLedger l = threeAccounts();
    l.transfer(kBroker, kChecking, "100").transferAmount = money("-90");  // arrives as 90
    l.transfer(kChecking, std::nullopt, "5");                             // no destination: trimmed text
    cases.push_back({"other currency and no destination",
                     l,
                     criteria(true),
                     {row(1, kBroker, "Transfer to Checking", "", "100", "0"),
                      row(1, kChecking, "Transfer from Broker", "", "0", "90"),
                      row(2, kChecking, "Transfer to", "", "5", "0")}});
  }
  {
    // Deposit of 100 into checking: 30 of income, 70 taken from savings.
    TestLedger l = threeAccounts();
    const qint64 d = l.deposit(kChecking, "100").id;
    l.transactions.back().payeeId = kShop;
    l.line(d, kGroceries, "30");
    l.transferLine(d, kSavings, "70").categoryId = kMoving;
    cases.push_back({"split deposit with a transfer line",
                     l,
                     criteria(true),
                     {row(1, kChecking, "Corner Shop", "Food:Groceries", "0", "30"),
                      row(1, kSavings, "Transfer to Checking", "Moving", "70", "0"),
                      row(1, kChecking, "Transfer from Savings", "Moving", "0", "70")}});
    cases.push_back({"split deposit, savings alone inside",
                     l,
                     criteria(true, std::set<qint64>{kSavings}),
                     {row(1, kSavings, "Transfer to Checking", "Moving", "70", "0")}});
    cases.push_back({"split deposit, transfers excluded",
                     l,
                     criteria(false),
                     {row(1, kChecking, "Corner Shop", "Split", "0", "100")}});
    cases.push_back({"split deposit, categories filter on",
                     l,
                     criteria(true, std::nullopt, std::set<qint64>{kGroceries, kMoving}),
                     {row(1, kChecking, "Corner Shop", "Food:Groceries", "0", "30")}});
  }
  {
    TestLedger l = threeAccounts();
    const qint64 d = l.deposit(kChecking, "30").id;
    l.line(d, kGroceries, "100");
    l.transferLine(d, kSavings, "-70");  // a negative line sends the money to savings
    cases.push_back({"negative transfer line",
                     l,
                     criteria(true),
                     {row(1, kChecking, "", "Food:Groceries", "0", "100"),
                      row(1, kChecking, "Transfer to Savings", "", "70", "0"),
                      row(1, kSavings, "Transfer from Checking", "", "0", "70")}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.ledger, c.criteria), c.expected);
  }
}

TEST(TransactionsList, SplitsShowWholeOrByMatchingLine) {
  std::vector<Case> cases;
  {
    TestLedger l = threeAccounts();
    const qint64 w = l.withdrawal(kChecking, "100").id;
    l.transactions.back().payeeId = kShop;
    l.transactions.back().categoryId = kMoving;  // not shown for a split
    l.line(w, kGroceries, "80");
    l.line(w, kHousehold, "40");
    l.line(w, kGroceries, "-20");  // a refund line keeps its sign
    l.withdrawal(kChecking, "7").categoryId = kHousehold;
    l.add(99, kChecking, "-3");  // an unknown type lists as a withdrawal
    cases.push_back({"categories filter off",
                     l,
                     criteria(false),
                     {row(1, kChecking, "Corner Shop", "Split", "100", "0"),
                      row(2, kChecking, "", "Home:Household", "7", "0"), row(3, kChecking, "", "", "3", "0")}});
    cases.push_back({"categories filter on one of its categories",
                     l,
                     criteria(false, std::nullopt, std::set<qint64>{kGroceries}),
                     {row(1, kChecking, "Corner Shop", "Food:Groceries", "80", "0"),
                      row(1, kChecking, "Corner Shop", "Food:Groceries", "-20", "0")}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.ledger, c.criteria), c.expected);
  }
}

TEST(TransactionsList, MissingNamesShowEmptyTexts) {
  TestLedger l = threeAccounts();
  l.account(9);
  l.withdrawal(9, "12").payeeId = 404;
  l.transactions.back().categoryId = 405;
  l.transfer(kChecking, kSavings, "15");
  const NameTable onlySavings = {{kSavings, QStringLiteral("Savings")}};
  const std::vector<TxnRow> rows = listed(l, criteria(true), onlySavings);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0], (TxnRow{1, kLedgerDay, "", "", "", money("12"), money("0"), 9}));
  EXPECT_EQ(rows[1], (TxnRow{2, kLedgerDay, "", "Transfer to Savings", "", money("15"), money("0"), kChecking}));
  EXPECT_EQ(rows[2], (TxnRow{2, kLedgerDay, "Savings", "Transfer from", "", money("0"), money("15"), kSavings}));

  // Without sides, a transfer from an account without a name is shown for
  // the named receiving account, as money in.
  l.transactions.back().transferAmount = money("14");
  const std::vector<Transaction> transfer = {l.transactions.back()};
  EXPECT_THAT(transactionsList(transfer, onlySavings, kCategories, kPayees, std::nullopt, SplitGroups(), {}, {}, {},
                               std::nullopt),
              ::testing::ElementsAre(TxnRow{2, kLedgerDay, "Savings", "", "", money("0"), money("14"), kSavings}));
  // Both named: the whole transfer as money out of its own account.
  EXPECT_THAT(transactionsList(transfer, kAccounts, kCategories, kPayees, std::nullopt, SplitGroups(), {}, {}, {},
                               std::nullopt),
              ::testing::ElementsAre(row(2, kChecking, "", "", "15", "0")));
}

}  // namespace
}  // namespace pv
