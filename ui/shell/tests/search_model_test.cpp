#include <gtest/gtest.h>

#include "core/amount_parsing.h"
#include "database/access/register/register_query.h"
#include "ui/shell/search/search_model.h"
#include "ui/shell/tests/search_accounts.h"

namespace pv {
namespace {

using testsupport::namedAccount;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

LedgerTransaction tx(qint64 id, qint64 account, QDate date, const char* amount) {
  LedgerTransaction row;
  row.id = id;
  row.accountId = account;
  row.date = date;
  row.type = 1;
  row.amount = dec(amount);
  return row;
}

// Accounts 1 and 2 are in scope, 3 is in another portfolio.
struct Ledger {
  std::map<qint64, QString> categories{{1, QStringLiteral("Groceries")}, {2, QStringLiteral("Garden")}};
  std::map<qint64, QString> payees{{1, QStringLiteral("Corner Shop")}};
  std::set<qint64> scope{1, 2};
  std::map<qint64, std::set<qint64>> splitCategories{{4, {2}}};
  std::vector<LedgerTransaction> rows = [] {
    std::vector<LedgerTransaction> list;
    list.push_back(tx(1, 1, QDate(2024, 3, 5), "-12.5"));
    list.back().payeeId = 1;
    list.push_back(tx(2, 1, QDate(2024, 3, 20), "40"));
    list.back().categoryId = 1;
    list.back().number = QStringLiteral("CHK-77");
    list.push_back(tx(3, 3, QDate(2024, 4, 1), "9"));
    list.back().transferAccountId = 2;
    list.back().comment = QStringLiteral("Move to savings");
    list.push_back(tx(4, 2, QDate(2023, 12, 31), "100"));
    list.push_back(tx(5, 3, QDate(2024, 3, 9), "12.5"));  // out of scope
    return list;
  }();

  TransactionSearch search(const QString& q, DateOrder order = DateOrder::monthFirst, int limit = 10,
                           NumberMarks marks = {}) const {
    return searchTransactions(categories, LoftdeskDateFormat(order), limit, marks, payees, q, scope,
                              splitCategories, rows);
  }
};

std::vector<qint64> hitIds(const TransactionSearch& found) {
  std::vector<qint64> ids;
  for (const TransactionSearchHit& hit : found.hits) ids.push_back(hit.transaction.id);
  return ids;
}

TEST(TransactionSearchTest, MatchesTextDatesAndAmountsWithinScope) {
  const Ledger ledger;
  const NumberMarks comma{QStringLiteral(","), QStringLiteral(".")};
  struct Case {
    const char* query;
    DateOrder order;
    NumberMarks marks;
    std::vector<qint64> ids;
  };
  const std::vector<Case> cases{
      {"corner", DateOrder::monthFirst, {}, {1}},               // payee
      {"grocer", DateOrder::monthFirst, {}, {2}},               // category
      {"chk-77", DateOrder::monthFirst, {}, {2}},               // number
      {"savings", DateOrder::monthFirst, {}, {3}},              // comment; transfer into scope
      {"garden", DateOrder::monthFirst, {}, {4}},               // a split's category
      {"12.50", DateOrder::monthFirst, {}, {1}},                // exact decimal, by absolute value
      {"12,50", DateOrder::monthFirst, comma, {1}},             // the comma as decimal mark
      {"2024-03", DateOrder::monthFirst, {}, {1, 2}},           // ISO month whatever the order
      {"2024-03", DateOrder::dayFirst, {}, {1, 2}},
      {"03/20", DateOrder::monthFirst, {}, {2}},                // short date, month first
      {"20/03", DateOrder::dayFirst, {}, {2}},                  // short date, day first
      {"20/03", DateOrder::monthFirst, {}, {}},
      {"nothing", DateOrder::monthFirst, {}, {}},
  };
  for (const Case& c : cases) {
    const TransactionSearch found = ledger.search(QString::fromUtf8(c.query), c.order, 10, c.marks);
    EXPECT_EQ(hitIds(found), c.ids) << c.query;
    EXPECT_EQ(found.total, static_cast<int>(c.ids.size())) << c.query;
  }
}

TEST(TransactionSearchTest, HitsStopAtTheLimitButEveryMatchIsCounted) {
  const Ledger ledger;
  for (int limit : {0, 1, 5}) {
    const TransactionSearch found = ledger.search(QStringLiteral("20"), DateOrder::monthFirst, limit);
    EXPECT_EQ(found.total, 4) << limit;  // the four in-scope live rows all carry 20 in their year
    EXPECT_EQ(static_cast<int>(found.hits.size()), std::min(limit, 4)) << limit;
  }
}

TEST(TransactionSearchTest, LandsInTheAccountThatIsInScope) {
  LedgerTransaction transfer = tx(1, 3, QDate(2024, 1, 1), "5");
  transfer.transferAccountId = 2;
  EXPECT_EQ(landingAccountId(transfer, {1, 2}), 2);
  EXPECT_EQ(landingAccountId(transfer, {3}), 3);
  EXPECT_EQ(landingAccountId(tx(2, 1, QDate(2024, 1, 1), "5"), {2}), 1);
}

RegisterRow row() {
  RegisterRow r;
  r.id = 7;
  r.date = QDate(2024, 3, 5);
  r.state = TransactionState::cleared;
  r.payeeId = 1;
  r.splitCategoryIds = {1, 2};
  r.tagIds = {9};
  r.payee = QStringLiteral("Corner Shop");
  r.category = QStringLiteral("Split");
  r.splitTooltip = QStringLiteral("Groceries   $10.00\nGarden   $2.50");
  r.withdrawal = dec("12.5");
  return r;
}

TEST(RegisterLandingTest, KeepsTheFiltersTheRowPassesAndAddsTheText) {
  const QDate day(2024, 3, 5);
  struct Case {
    const char* name;
    RegisterQuery current;
    QString text;
    RegisterQuery expected;
  };
  RegisterQuery keptAll;
  keptAll.dateRange = DateRange(QDate(2024, 1, 1), QDate(2024, 12, 31));
  keptAll.categoryIds = {2};
  keptAll.payeeIds = {1};
  keptAll.tagIds = {9};
  keptAll.amount = AmountRange{dec("10"), std::nullopt};
  keptAll.states = {TransactionState::cleared};
  keptAll.type = TypeFilter::withdrawals;
  keptAll.unreconciledOnly = true;
  keptAll.text = QStringLiteral("old text");
  RegisterQuery keptAllWithText = keptAll;
  keptAllWithText.text = QStringLiteral("Corner");

  RegisterQuery dropped;
  dropped.dateRange = DateRange(QDate(2025, 1, 1), QDate(2025, 12, 31));
  dropped.categoryIds = {5};
  dropped.payeeIds = {2};
  dropped.tagIds = {3};
  dropped.amount = AmountRange{std::nullopt, dec("12.49")};
  dropped.states = {TransactionState::reconciled};
  dropped.type = TypeFilter::deposits;
  RegisterQuery onlyText;
  onlyText.text = QStringLiteral("12.50");

  RegisterQuery payee;
  payee.payeeIds = {1};
  RegisterQuery splitText = payee;  // the split summary names the category
  splitText.text = QStringLiteral("garden");
  RegisterQuery oneDay = payee;
  oneDay.dateRange = DateRange(day, day);
  RegisterQuery rangeAndPayee = payee;
  rangeAndPayee.dateRange = DateRange(QDate(2024, 1, 1), QDate(2024, 12, 31));

  const std::vector<Case> cases{
      {"every filter kept", keptAll, QStringLiteral("Corner"), keptAllWithText},
      {"every filter dropped", dropped, QStringLiteral("12.50"), onlyText},
      {"text of a split line", payee, QStringLiteral("garden"), splitText},
      {"text the row lacks", payee, QStringLiteral("hardware"), oneDay},
      {"a kept range gives way to the day", rangeAndPayee, QStringLiteral("hardware"), oneDay},
  };
  for (const Case& c : cases) {
    const RegisterLandingPlan plan = planRegisterLanding(c.current, false, c.text, row());
    EXPECT_EQ(plan.query, c.expected) << c.name;
    EXPECT_FALSE(plan.turnOffHideReconciled) << c.name;
    const auto alone = std::make_shared<const std::vector<RegisterRow>>(1, row());
    EXPECT_EQ(applyRegisterQuery(alone, plan.query, {}).count, 1) << c.name;
  }
}

TEST(RegisterLandingTest, HideReconciledIsTurnedOffOnlyForAReconciledRowThatWouldBeHidden) {
  for (const auto& [hide, state, off] : std::vector<std::tuple<bool, TransactionState, bool>>{
           {true, TransactionState::reconciled, true},
           {true, TransactionState::cleared, false},
           {false, TransactionState::reconciled, false}}) {
    RegisterRow r = row();
    r.state = state;
    EXPECT_EQ(planRegisterLanding({}, hide, QString(), r).turnOffHideReconciled, off);
  }
}

TEST(RegisterLandingTest, TheRowIsTheRegistersLineOfEitherSide) {
  LedgerNames names;
  names.accounts = {{1, QStringLiteral("Checking")}, {2, QStringLiteral("Savings")}};
  names.categories = {{4, QStringLiteral("Garden")}};
  names.splitLines[5] = {LedgerSplit{.id = 1, .transactionId = 5, .categoryId = 4, .amount = dec("-3")}};
  names.splitCategoryIds[5] = {4};
  names.tagIds[5] = {8, 6};
  names.tagNames = {{6, QStringLiteral("home")}};
  LedgerTransaction transfer = tx(5, 1, QDate(2024, 3, 5), "-20");
  transfer.type = 3;
  transfer.transferAccountId = 2;
  transfer.transferAmount = dec("19");
  transfer.transferState = 2;
  const auto format = [](const Decimal& amount) { return amount.toString(); };
  const RegisterRow out = registerRowOf(transfer, 1, names, format);
  EXPECT_EQ(out.payee, QStringLiteral("Transfer to Savings"));
  EXPECT_EQ(out.withdrawal, dec("20"));
  EXPECT_EQ(out.category, QStringLiteral("Split"));
  EXPECT_EQ(out.splitTooltip, QStringLiteral("Garden   -3"));
  EXPECT_EQ(out.tagsText, QStringLiteral("?, home"));
  const RegisterRow in = registerRowOf(transfer, 2, names, format);
  EXPECT_EQ(in.payee, QStringLiteral("Transfer from Checking"));
  EXPECT_EQ(in.deposit, dec("19"));
  EXPECT_EQ(in.state, TransactionState::reconciled);
}

struct ResultsFixture {
  SearchLedger ledger;
  SearchContext context;
  ResultsFixture() {
    context.destinations = navigationDestinationIds(false);
    ledger.allAccounts = {namedAccount(1, QStringLiteral("Checking")), namedAccount(3, QStringLiteral("Far"))};
    ledger.allAccountsLoaded = true;
    ledger.scopedAccounts = {namedAccount(1, QStringLiteral("Checking"))};
    ledger.transactions = SharedRows<LedgerTransaction>(std::vector<LedgerTransaction>{});
    ledger.splits = std::vector<LedgerSplit>{};
    ledger.tags = std::vector<Tag>{};
    ledger.transactionTags = std::vector<LedgerTagLink>{};
    ledger.currencies = std::vector<Currency>{};
  }
  [[nodiscard]] SearchResults run(const QString& query) const { return buildSearchResults(query, ledger, context); }
};

TEST(SearchResultsTest, AnEmptyQueryOffersTheFirstFiveSections) {
  const ResultsFixture fixture;
  for (const QString& query : {QString(), QStringLiteral("   ")}) {
    const SearchResults results = fixture.run(query);
    std::vector<QString> subtitles;
    for (const SearchResult& result : results.shown) subtitles.push_back(result.subtitle);
    EXPECT_EQ(subtitles, (std::vector<QString>{QStringLiteral("Go to Home"), QStringLiteral("Go to Accounts"),
                                               QStringLiteral("Go to Register"), QStringLiteral("Go to Schedule"),
                                               QStringLiteral("Go to Portfolio")}));
    EXPECT_EQ(results.shown[2].section, 2);
    EXPECT_EQ(searchNote(query, results), QString());
  }
}

TEST(SearchResultsTest, KindsComeInOrderAndTheNoteCountsWhatIsNotShown) {
  ResultsFixture fixture;
  fixture.ledger.scopedAccounts.clear();
  for (int id = 1; id <= 12; ++id) {
    fixture.ledger.scopedAccounts.push_back(namedAccount(id, QStringLiteral("Acct %1").arg(id)));
    fixture.ledger.allAccounts.push_back(namedAccount(id, QStringLiteral("Acct %1").arg(id)));
  }
  Payee active;
  active.id = 1;
  active.name = QStringLiteral("Account Fees Ltd");
  active.isActive = true;
  Payee inactive = active;
  inactive.id = 2;
  inactive.isActive = false;
  fixture.ledger.payees = {active, inactive};
  LedgerTransaction matching = tx(1, 1, QDate(2024, 1, 1), "5");
  matching.comment = QStringLiteral("account top-up");
  fixture.ledger.transactions = SharedRows<LedgerTransaction>(std::vector<LedgerTransaction>{matching});

  const SearchResults results = fixture.run(QStringLiteral("acc"));
  ASSERT_EQ(results.shown.size(), 10u);
  for (const SearchResult& result : results.shown) EXPECT_EQ(result.kind, SearchResultKind::account);
  // 12 accounts, 1 active payee, the "Account balances" report and 1 transaction.
  EXPECT_EQ(results.total, 15);
  EXPECT_EQ(searchNote(QStringLiteral("acc"), results),
            QStringLiteral("+5 more results — keep typing to narrow it down"));
}

TEST(SearchResultsTest, TransactionLinesAndNotes) {
  ResultsFixture fixture;
  Category food;
  food.id = 1;
  food.name = QStringLiteral("Food");
  fixture.ledger.categories = {food};
  LedgerTransaction plain = tx(1, 1, QDate(2024, 3, 5), "-12.5");
  plain.categoryId = 1;
  plain.comment = QStringLiteral("zz lunch");
  LedgerTransaction split = tx(2, 1, QDate(2024, 3, 6), "3");
  split.comment = QStringLiteral("zz split");
  LedgerTransaction transfer = tx(3, 3, QDate(2024, 3, 7), "4");
  transfer.transferAccountId = 1;
  transfer.number = QStringLiteral("zz");
  fixture.ledger.transactions = SharedRows<LedgerTransaction>(std::vector<LedgerTransaction>{plain, split, transfer});
  LedgerSplit line;
  line.transactionId = 2;
  fixture.ledger.splits = std::vector<LedgerSplit>{line};
  Currency euro;
  euro.id = 7;
  euro.symbol = QStringLiteral("€");
  euro.decimalPlaces = 2;
  fixture.ledger.currencies = std::vector<Currency>{euro};
  fixture.ledger.allAccounts[0].currencyId = 7;  // Checking; Far has no currency

  const SearchResults results = fixture.run(QStringLiteral("zz"));
  ASSERT_EQ(results.shown.size(), 3u);
  EXPECT_EQ(results.shown[0].title, QStringLiteral("zz lunch"));
  EXPECT_EQ(results.shown[0].subtitle, QStringLiteral("-€12.50 · Food · 03/05/2024"));
  EXPECT_EQ(results.shown[1].subtitle, QStringLiteral("€3.00 · Split · 03/06/2024"));
  EXPECT_EQ(results.shown[2].title, QStringLiteral("Transaction"));
  EXPECT_EQ(results.shown[2].subtitle, QStringLiteral("$4.00 · Transfer · 03/07/2024"));
  EXPECT_EQ(results.shown[2].section, 2);
  EXPECT_EQ(searchNote(QStringLiteral("zz"), results), QString());
  EXPECT_EQ(searchNote(QStringLiteral(" Qq "), fixture.run(QStringLiteral(" Qq "))),
            QStringLiteral("No results for \" Qq \""));

  fixture.ledger.currencies.reset();  // money styles pending: no amount yet
  EXPECT_EQ(fixture.run(QStringLiteral("zz")).shown[0].subtitle, QStringLiteral(" · Food · 03/05/2024"));

  fixture.ledger.tags.reset();
  const SearchResults loading = fixture.run(QStringLiteral("qq"));
  EXPECT_TRUE(loading.loading);
  EXPECT_EQ(searchNote(QStringLiteral("qq"), loading), QStringLiteral("Loading transactions…"));
}

}  // namespace
}  // namespace pv
