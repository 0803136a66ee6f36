#include "import/legacy/legacy_mapping.h"

#include <gmock/gmock.h>

#include <QDate>

#include "import/legacy/legacy_records.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::dec;
using testing::mapped;
using Counts = std::vector<std::pair<QString, qint64>>;

TEST(LegacyCurrencyCode, TakesAParenthesisedCodeElseTheNameCut) {
  const std::pair<QString, QString> cases[] = {
      {u"Euro (EUR)"_s, u"EUR"_s},          {u"Dollar (US) "_s, u"US"_s},   {u"Swiss franc (chf)"_s, u"Swiss fr"_s},
      {u"Peso"_s, u"Peso"_s},               {u"   "_s, u"CUR"_s},           {QString(), u"CUR"_s},
      {u"(ABCDE)"_s, u"(ABCDE)"_s},         {u"  Yen (JPY)  "_s, u"JPY"_s}, {u"Krone (DKK) extra"_s, u"Krone (D"_s},
      {u"\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0"_s,
       u"\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0\U0001F4B0"_s},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(legacyCurrencyCode(name), code) << name.toStdString();
}

TEST(LegacyTagColor, SwapsRedAndBlueIntoAnOpaqueColour) {
  const std::pair<qint64, qint64> cases[] = {{0x0000FF, 0xFFFF0000}, {0xFF0000, 0xFF0000FF}, {0x123456, 0xFF563412},
                                             {0, 0xFF888888},        {1, 0xFF010000},        {0xFFFFFF, 0xFFFFFFFF},
                                             {0xFF123456, 0xFF123456}, {0x1000000, 0x1000000}, {-5, -5}};
  for (const auto& [legacy, color] : cases) EXPECT_EQ(legacyTagColor(legacy), color) << legacy;
}

TEST(PayeeNotesWithAddressExtras, AddsFaxPagerAndAnotherAddressComment) {
  const struct {
    QString comment, fax, pager, addressComment, notes;
  } cases[] = {
      {u"Regular"_s, {}, {}, u" Regular "_s, u"Regular"_s},
      {{}, u"123"_s, u" "_s, {}, u"Fax: 123"_s},
      {u" Corner shop "_s, u" 1 "_s, u" 2 "_s, u"Back door"_s, u"Corner shop\nFax: 1\nPager: 2\nBack door"_s},
      {{}, {}, {}, u"Only here"_s, u"Only here"_s},
      {u"  "_s, u"\t"_s, {}, u" "_s, {}},
  };
  for (const auto& c : cases) {
    LegacyAddress address;
    address.fax = c.fax;
    address.pager = c.pager;
    address.comment = c.addressComment;
    EXPECT_EQ(payeeNotesWithAddressExtras(c.comment, address), c.notes) << c.comment.toStdString();
  }
}

TEST(MapLegacyDocument, AnEmptyDocumentGivesAnEmptyPlanWithThePassedWarnings) {
  const ImportPlan plan = mapped("{}", {u"First"_s, u"Second"_s});
  EXPECT_TRUE(plan.currencies.empty() && plan.accountGroups.empty() && plan.banks.empty() && plan.accounts.empty());
  EXPECT_TRUE(plan.payees.empty() && plan.categories.empty() && plan.transactions.empty() && plan.bills.empty());
  EXPECT_TRUE(plan.tags.empty() && plan.exchangeRates.empty() && plan.investments.empty());
  EXPECT_TRUE(plan.investmentTransactions.empty() && plan.budgetLimits.empty());
  EXPECT_EQ(plan.baseCurrencyLegacyId, std::nullopt);
  EXPECT_EQ(plan.fiscalYearMonth, std::nullopt);
  EXPECT_EQ(plan.fiscalYearDay, std::nullopt);
  EXPECT_TRUE(plan.report.importedCounts().isEmpty());
  EXPECT_TRUE(plan.report.stashedCounts().isEmpty());
  EXPECT_EQ(plan.report.totalStashed(), 0);
  EXPECT_THAT(plan.report.warnings(), ElementsAre(u"First"_s, u"Second"_s));
  EXPECT_FALSE(plan.stashPayload.isEmpty());
}

// Every list but transactions and bills, with every warning they can give.
constexpr const char* kLists = R"j({
  "Currencies":[{"ID":3,"Name":"Euro (EUR)","Symbol":"€","UID":"c3"},{"Name":"Nameless"},
                {"ID":1,"Name":"","Symbol":"$"},{"ID":2,"Name":"Unused (UNU)"}],
  "UserSettings":{"CurrencyID":9,"FiscalYearMonth":4,"FiscalYearDay":6},
  "Tags":[{"ID":5,"Name":"Blue","Color":16711680},{"Name":"Loose"},{"ID":4,"Name":"Red","Color":255,"UID":"t4"}],
  "AccountGroups":[{"ID":2,"Name":"Later"},{"ID":1,"Name":"Banks"},{"Name":"Floating"}],
  "Accounts":[{"ID":11,"Name":"Checking","Number":"77-1","CurrencyID":1,"GroupID":1,"BankID":21,
               "InitialBalance":-5.5,"Limit":500,"Apr":19.9,"Closed":true,"HideReconciled":true,"Comment":"Main"},
              {"ID":10,"Name":"Sav %1 ings","CurrencyID":8,"GroupID":7,"BankID":29},{"Name":"Orphan"}],
  "Banks":[{"ID":22,"Name":"Second"},{"ID":21,"Name":"First","WebAddress":"bank.test","SwiftCode":"FRSTXX"},
           {"Name":"Third"}],
  "Payees":[{"ID":31,"Name":"Shop","Comment":" Regular ","State":2,
             "Address":{"Fax":" 123 ","Pager":" ","Comment":"Regular","City":"Town","WebSite":"shop.test"}},
            {"ID":32,"Name":"Idle","State":1},{"Name":"Ghost"}],
  "Categories":[{"ID":42,"Name":"Misc","VAT":"n/a"},{"Name":"Short"},
                {"ID":41,"Name":"Food","FullName":"Living:Food","VAT":" 7.5 ","BudgetPeriod":3,"BudgetLimit":80}],
  "ExchangeRates":[{"SourceCurrencyID":3,"TargetCurrencyID":1,"Rate":1.1,"Date":"2024-01-02","UID":"r1"},
                   {"SourceCurrencyID":77,"TargetCurrencyID":78,"Rate":1,"Date":"2024-01-02"},
                   {"SourceCurrencyID":3,"Rate":1,"Date":"2024-01-02"},
                   {"SourceCurrencyID":3,"TargetCurrencyID":1,"Rate":1}],
  "Investments":[{"ID":51,"Name":"Fund","Symbol":"FND","Type":99,"CurrencyID":66,"Extractor":" Yahoo Finance ",
                  "DivideBy100":true,"Prices":[{"Date":"2024-01-03","Price":10,"52WeekHigh":12},
                                               {"Date":"2024-01-04","Price":11}]},
                 {"ID":52,"Name":"Bond","Type":3,"Extractor":"MyFeed "},{"Name":"Nobody"}],
  "BudgetLimits":[{"CategoryID":41,"Month":"2021-03-01","Limit":100},{"Month":"2021-03-01","Limit":5},
                  {"CategoryID":99,"Month":"2021-11-01","Limit":5}],
  "ImportRules":[{},{}],"FavoriteReports":[{}],"Receipts":[],"TransactionCategories":[{}]
})j";

TEST(MapLegacyDocument, WarnsInStepOrderAndCountsInKeyOrder) {
  const ImportPlan plan = mapLegacyDocument(readLegacyJson(QString::fromUtf8(kLists)), {u"From the reader"_s},
                                            QString::fromUtf8(kLists));
  EXPECT_THAT(
      plan.report.warnings(),
      ElementsAre(u"From the reader"_s, u"Currency \"Nameless\" has no ID — skipped"_s,
                  u"The default currency (ID 9) is not among the file's currencies — the document's base currency is "
                  u"left as it is"_s,
                  u"Tag \"Loose\" has no ID — skipped"_s, u"Account group \"Floating\" has no ID — skipped"_s,
                  u"Account \"Sav %1 ings\" references unknown CurrencyID 8 — left unset"_s,
                  u"Account \"Sav %1 ings\" references unknown GroupID 7 — left unset"_s,
                  u"Account \"Sav %1 ings\" references unknown BankID 29 — left unset"_s,
                  u"Account \"Orphan\" has no ID — skipped"_s,
                  u"2 unreferenced bank(s) not imported — kept in the stashed payload"_s,
                  u"Payee \"Ghost\" has no ID — skipped"_s, u"Category \"Short\" has no ID — skipped"_s,
                  u"Exchange rate references unknown SourceCurrencyID 77 — skipped"_s,
                  u"Exchange rate references unknown TargetCurrencyID 78 — skipped"_s,
                  u"Investment \"Fund\" references unknown CurrencyID 66 — left unset"_s,
                  u"Investment \"Nobody\" has no ID — skipped"_s,
                  u"Budget limit for 2021-3 references unknown/missing CategoryID null — skipped"_s,
                  u"Budget limit for 2021-11 references unknown/missing CategoryID 99 — skipped"_s));
  EXPECT_EQ(plan.report.importedCounts().entries(),
            (Counts{{u"currencies"_s, 2}, {u"tags"_s, 2}, {u"accountGroups"_s, 2}, {u"accounts"_s, 2},
                    {u"banks"_s, 1}, {u"payees"_s, 2}, {u"categories"_s, 2}, {u"exchangeRates"_s, 1},
                    {u"investments"_s, 2}, {u"investmentPrices"_s, 2}, {u"budgetLimits"_s, 1}}));
  EXPECT_EQ(plan.report.stashedCounts().entries(),
            (Counts{{u"exchangeRatesSkipped"_s, 3}, {u"budgetLimitsSkipped"_s, 2}, {u"importRules"_s, 2},
                    {u"favoriteReports"_s, 1}, {u"transactionCategories"_s, 1}}));
  EXPECT_EQ(plan.report.totalStashed(), 9);
  EXPECT_EQ(plan.report.accounts(), 2);
  EXPECT_EQ(plan.report.transactions(), 0);
  EXPECT_TRUE(plan.report.hasWarnings());
  EXPECT_EQ(plan.stashPayload, QString::fromUtf8(kLists));
}

TEST(MapLegacyDocument, PlansTheListsInIdOrderWithTheirReferencesResolved) {
  const ImportPlan plan = mapped(kLists);
  // Currency 2 is used by nothing; the unnamed currency 1 takes its code as name.
  ASSERT_EQ(plan.currencies.size(), 2u);
  EXPECT_EQ(plan.currencies[0].legacyId, 1);
  EXPECT_EQ(plan.currencies[0].code, u"CUR"_s);
  EXPECT_EQ(plan.currencies[0].name, u"CUR"_s);
  EXPECT_EQ(plan.currencies[0].uid, std::nullopt);
  EXPECT_EQ(plan.currencies[1].code, u"EUR"_s);
  EXPECT_EQ(plan.currencies[1].name, u"Euro (EUR)"_s);
  EXPECT_EQ(plan.currencies[1].symbol, u"€"_s);
  EXPECT_EQ(plan.currencies[1].uid, u"c3"_s);
  EXPECT_EQ(plan.baseCurrencyLegacyId, std::nullopt);
  EXPECT_EQ(plan.fiscalYearMonth, 4);
  EXPECT_EQ(plan.fiscalYearDay, 6);

  ASSERT_EQ(plan.tags.size(), 2u);
  EXPECT_EQ(plan.tags[0].legacyId, 4);
  EXPECT_EQ(plan.tags[0].color, 0xFFFF0000);
  EXPECT_EQ(plan.tags[0].uid, u"t4"_s);
  EXPECT_EQ(plan.tags[1].color, 0xFF0000FF);

  ASSERT_EQ(plan.accountGroups.size(), 2u);
  EXPECT_EQ(plan.accountGroups[0].name, u"Banks"_s);
  EXPECT_EQ(plan.accountGroups[0].sortOrder, 0);
  EXPECT_EQ(plan.accountGroups[1].sortOrder, 1);

  ASSERT_EQ(plan.accounts.size(), 2u);
  const PlanAccount& unknown = plan.accounts[0];
  EXPECT_EQ(unknown.legacyId, 10);
  EXPECT_EQ(unknown.sortOrder, 0);
  EXPECT_EQ(unknown.currencyLegacyId, std::nullopt);
  EXPECT_EQ(unknown.groupLegacyId, std::nullopt);
  EXPECT_EQ(unknown.bankLegacyId, std::nullopt);
  const PlanAccount& checking = plan.accounts[1];
  EXPECT_EQ(checking.sortOrder, 1);
  EXPECT_EQ(checking.number, u"77-1"_s);
  EXPECT_EQ(checking.currencyLegacyId, 1);
  EXPECT_EQ(checking.groupLegacyId, 1);
  EXPECT_EQ(checking.bankLegacyId, 21);
  EXPECT_TRUE(checking.closed && checking.hideReconciled);
  EXPECT_EQ(checking.initialBalance, dec("-5.5"));
  EXPECT_EQ(checking.limit, dec("500"));
  EXPECT_EQ(checking.apr, dec("19.9"));
  EXPECT_EQ(checking.comment, u"Main"_s);

  ASSERT_EQ(plan.banks.size(), 1u);
  EXPECT_EQ(plan.banks[0].legacyId, 21);
  EXPECT_EQ(plan.banks[0].website, u"bank.test"_s);
  EXPECT_EQ(plan.banks[0].swiftCode, u"FRSTXX"_s);

  ASSERT_EQ(plan.payees.size(), 2u);
  EXPECT_EQ(plan.payees[0].comment, u"Regular\nFax: 123"_s);
  EXPECT_TRUE(plan.payees[0].isActive);
  EXPECT_EQ(plan.payees[0].city, u"Town"_s);
  EXPECT_EQ(plan.payees[0].website, u"shop.test"_s);
  EXPECT_EQ(plan.payees[0].defaultCategoryLegacyId, std::nullopt);
  EXPECT_FALSE(plan.payees[1].isActive);

  ASSERT_EQ(plan.categories.size(), 2u);
  EXPECT_EQ(plan.categories[0].name, u"Living:Food"_s);
  EXPECT_EQ(plan.categories[0].vat, dec("7.5"));
  EXPECT_EQ(plan.categories[0].budgetPeriod, 3);
  EXPECT_EQ(plan.categories[0].budgetLimit, dec("80"));
  EXPECT_EQ(plan.categories[1].name, u"Misc"_s);
  EXPECT_EQ(plan.categories[1].vat, Decimal());
  EXPECT_EQ(plan.categories[1].budgetPeriod, std::nullopt);

  ASSERT_EQ(plan.exchangeRates.size(), 1u);
  EXPECT_EQ(plan.exchangeRates[0].fromCurrencyLegacyId, 3);
  EXPECT_EQ(plan.exchangeRates[0].toCurrencyLegacyId, 1);
  EXPECT_EQ(plan.exchangeRates[0].rate, dec("1.1"));
  EXPECT_EQ(plan.exchangeRates[0].date, QDate(2024, 1, 2));

  ASSERT_EQ(plan.investments.size(), 2u);
  const PlanInvestment& fund = plan.investments[0];
  EXPECT_EQ(fund.type, 0);  // an unknown type is "other"
  EXPECT_EQ(fund.currencyLegacyId, std::nullopt);
  EXPECT_EQ(fund.quoteProvider, u"yahoo"_s);
  EXPECT_TRUE(fund.divideBy100);
  ASSERT_EQ(fund.prices.size(), 2u);
  EXPECT_EQ(fund.prices[0].week52High, dec("12"));
  EXPECT_EQ(fund.prices[1].date, QDate(2024, 1, 4));
  EXPECT_EQ(plan.investments[1].type, 3);
  EXPECT_EQ(plan.investments[1].quoteProvider, u"MyFeed "_s);

  ASSERT_EQ(plan.budgetLimits.size(), 1u);
  EXPECT_EQ(plan.budgetLimits[0].categoryLegacyId, 41);
  EXPECT_EQ(plan.budgetLimits[0].limit, dec("100"));
}

TEST(MapLegacyDocument, KeepsOnlyUsedCurrenciesAndANamedBaseCurrency) {
  const ImportPlan plan = mapped(R"j({"Currencies":[{"ID":2,"Name":"Pound (GBP)"},{"ID":1,"Name":"Unused"}],
                                     "UserSettings":{"CurrencyID":2}})j");
  EXPECT_EQ(plan.baseCurrencyLegacyId, 2);
  ASSERT_EQ(plan.currencies.size(), 1u);
  EXPECT_EQ(plan.currencies[0].code, u"GBP"_s);
  EXPECT_EQ(plan.report.importedCounts().entries(), (Counts{{u"currencies"_s, 1}}));
  EXPECT_THAT(plan.report.warnings(), IsEmpty());

  const ImportPlan none = mapped(R"j({"Currencies":[{"ID":1,"Name":"Unused"}]})j");
  EXPECT_TRUE(none.currencies.empty());
  EXPECT_FALSE(none.report.importedCounts().contains(u"currencies"_s));
}

TEST(MapLegacyDocument, InfersAPayeesDefaultCategoryFromItsPlainTransactions) {
  // Payee id, then the category ids of its transactions, as "P" plain,
  // "S" split, "I" investment; the inferred category or 0 for none.
  const struct {
    int payee;
    std::vector<std::pair<char, int>> uses;
    int inferred;
  } cases[] = {
      {1, {{'P', 7}, {'P', 5}, {'P', 7}, {'P', 5}, {'P', 7}, {'P', 5}}, 5},  // a tie: the smaller id
      {2, {{'P', 7}, {'P', 7}, {'P', 5}}, 7},
      {3, {{'S', 7}, {'S', 7}}, 0},
      {4, {{'I', 7}, {'P', 5}}, 5},
      {5, {{'P', 99}, {'P', 99}, {'P', 6}}, 6},  // category 99 does not resolve
      {6, {}, 0},
  };
  std::string payees, transactions;
  int id = 1;
  for (const auto& c : cases) {
    payees += (payees.empty() ? "" : ",") + ("{\"ID\":" + std::to_string(c.payee) + "}");
    for (const auto& [kind, category] : c.uses) {
      std::string t = "{\"ID\":" + std::to_string(id++) + ",\"AccountID\":1,\"PayeeID\":" + std::to_string(c.payee) +
                      ",\"CategoryID\":" + std::to_string(category);
      if (kind == 'S') t += ",\"Amount\":1,\"Splits\":[{\"Amount\":1}]";
      if (kind == 'I') t += ",\"ExtType\":1";
      transactions += (transactions.empty() ? "" : ",") + t + "}";
    }
  }
  const ImportPlan plan = mapped(R"j({"Accounts":[{"ID":1}],"Categories":[{"ID":5},{"ID":6},{"ID":7}],"Payees":[)j" +
                                 payees + "],\"Transactions\":[" + transactions + "]}");
  ASSERT_EQ(plan.payees.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::optional<qint64> expected =
        cases[i].inferred == 0 ? std::nullopt : std::optional<qint64>(cases[i].inferred);
    EXPECT_EQ(plan.payees[i].defaultCategoryLegacyId, expected) << "payee " << cases[i].payee;
  }
}

TEST(MapLegacyDocument, SortsRecordsWithoutAnIdLastAndKeepsTiesInDocumentOrder) {
  const ImportPlan plan = mapped(R"j({"Accounts":[{"ID":0,"Name":"Zero"}],
    "Transactions":[{"AccountID":0,"Comment":"no id A"},{"ID":1073741824,"AccountID":0,"Comment":"at 2^30"},
                    {"ID":5,"AccountID":0,"Comment":"five first"},{"AccountID":0,"Comment":"no id B"},
                    {"ID":5,"AccountID":0,"Comment":"five second"},{"ID":2000000000,"AccountID":0,"Comment":"beyond"}]})j");
  std::vector<std::pair<qint64, QString>> order;
  for (const PlanTransaction& t : plan.transactions) order.emplace_back(t.legacyId, t.comment);
  EXPECT_THAT(order, ElementsAre(std::pair<qint64, QString>{5, u"five first"_s}, std::pair<qint64, QString>{5, u"five second"_s},
                                 std::pair<qint64, QString>{-1, u"no id A"_s},
                                 std::pair<qint64, QString>{1073741824, u"at 2^30"_s},
                                 std::pair<qint64, QString>{-1, u"no id B"_s},
                                 std::pair<qint64, QString>{2000000000, u"beyond"_s}));
  ASSERT_EQ(plan.accounts.size(), 1u);
  EXPECT_EQ(plan.accounts[0].legacyId, 0);
}

}  // namespace
}  // namespace pv
