#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "ledger/accounts/accounts_ledger.h"

namespace pv {
namespace {

using testing::dec;

constexpr qint64 kUsd = 1;
constexpr qint64 kEur = 2;
constexpr qint64 kUsdCopy = 3;  // a second row coded "USD"

Account ledgerAccount(qint64 id, const char* name, std::optional<AccountType> type = AccountType::checking) {
  Account a;
  a.id = id;
  a.name = QString::fromUtf8(name);
  a.currencyId = kUsd;
  if (type) a.accountType = code(*type);
  return a;
}

Account with(Account a, std::optional<qint64> groupId, std::optional<qint64> bankId = std::nullopt) {
  a.groupId = groupId;
  a.bankId = bankId;
  return a;
}

AccountGroup accountGroup(qint64 id, const char* name, std::optional<QString> uid = std::nullopt) {
  AccountGroup g;
  g.id = id;
  g.name = QString::fromUtf8(name);
  g.uid = std::move(uid);
  return g;
}

std::vector<qint64> ids(const std::vector<Account>& accounts) {
  std::vector<qint64> out;
  for (const Account& a : accounts) out.push_back(a.id);
  return out;
}

// "key|title|account ids|shown ids" per section.
std::vector<QString> describe(const std::vector<AccountSection>& sections) {
  std::vector<QString> out;
  for (const AccountSection& s : sections) {
    QStringList all;
    for (qint64 id : ids(s.accounts)) all << QString::number(id);
    QStringList shown;
    for (qint64 id : ids(s.shown)) shown << QString::number(id);
    out.push_back(s.key + u'|' + s.title + u'|' + all.join(u',') + u'|' + shown.join(u','));
  }
  return out;
}

struct Fixture {
  std::vector<Account> accounts;
  std::vector<AccountGroup> groups;
  std::map<qint64, Bank> banks;
  std::map<qint64, Currency> currencies;
  std::map<qint64, Decimal> balances;
  NetWorthSummary summary;

  std::vector<AccountSection> sections(AccountGroupBy grouping, AccountRowFilter filter = {},
                                       AccountSortBy sortBy = AccountSortBy::myOrder,
                                       std::optional<qint64> noCurrencyId = kUsd) const {
    AccountSectionInputs in;
    in.accounts = accounts;
    in.banksById = &banks;
    in.currenciesById = &currencies;
    in.filter = std::move(filter);
    in.grouping = grouping;
    in.groups = groups;
    in.balances = &balances;
    in.noCurrencyId = noCurrencyId;
    in.sortBy = sortBy;
    in.summary = &summary;
    return buildAccountSections(in);
  }
};

Fixture sampleLedger() {
  Fixture f;
  f.groups = {accountGroup(10, "Everyday", QStringLiteral("g-ten")), accountGroup(11, "Savings"),
              accountGroup(12, "Empty")};
  Bank north;
  north.id = 5;
  north.name = QStringLiteral("northbank");
  north.uid = QStringLiteral("b-five");
  Bank acme;
  acme.id = 6;
  acme.name = QStringLiteral("Acme");
  f.banks = {{5, north}, {6, acme}};
  Currency usd;
  usd.id = kUsd;
  usd.code = QStringLiteral("USD");
  Currency eur;
  eur.id = kEur;
  eur.code = QStringLiteral("EUR");
  f.currencies = {{kUsd, usd}, {kEur, eur}};
  Account closedCredit = with(ledgerAccount(4, "Visa", AccountType::credit), 10, 5);
  closedCredit.isClosed = true;
  Account euro = with(ledgerAccount(3, "euro cash", AccountType::cash), 99 /* deleted group */, 77 /* deleted bank */);
  euro.currencyId = kEur;
  Account untyped = with(ledgerAccount(6, "Loose", std::nullopt), std::nullopt, 6);
  untyped.currencyId = std::nullopt;
  Account unknownCurrency = ledgerAccount(7, "Odd", AccountType::investment);
  unknownCurrency.currencyId = 42;
  f.accounts = {with(ledgerAccount(2, "checking"), 10, 5),
                with(ledgerAccount(1, "Rainy day", AccountType::savings), 11), euro, closedCredit, untyped,
                unknownCurrency};
  for (const Account& a : f.accounts) f.summary.valueByAccount.emplace_back(a.id, Decimal(a.id * 100));
  return f;
}

TEST(AccountSections, GroupingsGiveTheirSectionsKeysAndTitles) {
  const Fixture f = sampleLedger();
  struct Case {
    AccountGroupBy grouping;
    std::vector<QString> sections;
  };
  const Case cases[] = {
      {AccountGroupBy::group,
       {"group:g-ten|Everyday|2,4|2", "group:11|Savings|1|1", "group:12|Empty||", "other|Other accounts|3,6,7|3,6,7"}},
      // Closed-only credit stays listed; the empty type sections do not.
      {AccountGroupBy::accountType,
       {"type:bank|Bank accounts|2,1|2,1", "type:cash|Cash accounts|3|3", "type:credit|Credit accounts|4|",
        "type:investment|Investment accounts|7|7", "other|Other accounts|6|6"}},
      // Banks by lower-cased name; a deleted bank goes to the last section.
      {AccountGroupBy::bank, {"bank:6|Acme|6|6", "bank:b-five|northbank|2,4|2", "other|Other accounts|1,3,7|1,3,7"}},
      // No currency reads as the no-currency id (USD); an unknown id goes last.
      {AccountGroupBy::currency, {"currency:EUR|EUR|3|3", "currency:USD|USD|2,1,4,6|2,1,6", "other|Other accounts|7|7"}},
      {AccountGroupBy::none, {"all||2,1,3,4,6,7|2,1,3,6,7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.grouping).toStdString());
    EXPECT_EQ(describe(f.sections(c.grouping)), c.sections);
  }
}

TEST(AccountSections, WithoutTheUsDollarRowAccountsWithoutCurrencyGoToOther) {
  const Fixture f = sampleLedger();
  EXPECT_EQ(describe(f.sections(AccountGroupBy::currency, {}, AccountSortBy::myOrder, std::nullopt)),
            (std::vector<QString>{"currency:EUR|EUR|3|3", "currency:USD|USD|2,1,4|2,1", "other|Other accounts|6,7|6,7"}));
}

TEST(AccountSections, FilterDecidesShownRowsAndWhichSectionsRemain) {
  Fixture f = sampleLedger();
  f.balances = {{2, Decimal()}, {1, dec("5")}, {6, dec("0.00")}};  // the others fall back to their initial 0
  struct Case {
    const char* name;
    AccountRowFilter filter;
    AccountGroupBy grouping;
    std::vector<QString> sections;
  };
  const Case cases[] = {
      {"closed shown", {.showClosed = true}, AccountGroupBy::group,
       {"group:g-ten|Everyday|2,4|2,4", "group:11|Savings|1|1", "group:12|Empty||", "other|Other accounts|3,6,7|3,6,7"}},
      {"zero hidden", {.hideZero = true}, AccountGroupBy::none, {"all||2,1,3,4,6,7|1"}},
      // Text search: trimmed, any case, by name or by a live bank's name; the
      // empty group and sections without a match drop out.
      {"name", {.query = QStringLiteral("  RAINY ")}, AccountGroupBy::group, {"group:11|Savings|1|1"}},
      {"bank name", {.query = QStringLiteral("north")}, AccountGroupBy::group, {"group:g-ten|Everyday|2,4|2"}},
      {"closed match hidden", {.query = QStringLiteral("visa")}, AccountGroupBy::accountType, {}},
      {"untitled stays", {.query = QStringLiteral("nothing")}, AccountGroupBy::none, {"all||2,1,3,4,6,7|"}},
      {"blank query", {.query = QStringLiteral("   ")}, AccountGroupBy::group,
       {"group:g-ten|Everyday|2,4|2", "group:11|Savings|1|1", "group:12|Empty||", "other|Other accounts|3,6,7|3,6,7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(f.sections(c.grouping, c.filter)), c.sections);
  }
}

TEST(AccountSections, NameOrderIgnoresCaseAndBreaksTiesById) {
  const std::vector<Account> accounts = {ledgerAccount(9, "beta"), ledgerAccount(4, "Beta"), ledgerAccount(7, "alpha"),
                                         ledgerAccount(2, "BETA"), ledgerAccount(1, "Zed")};
  EXPECT_EQ(ids(accountsInDisplayOrder(accounts, AccountSortBy::myOrder)), (std::vector<qint64>{9, 4, 7, 2, 1}));
  EXPECT_EQ(ids(accountsInDisplayOrder(accounts, AccountSortBy::nameOrder)), (std::vector<qint64>{7, 2, 4, 9, 1}));
  Fixture f;
  f.accounts = accounts;
  EXPECT_EQ(describe(f.sections(AccountGroupBy::none, {}, AccountSortBy::nameOrder)),
            (std::vector<QString>{"all||7,2,4,9,1|7,2,4,9,1"}));
}

TEST(AccountSections, TotalsCountHiddenAccountsAndCurrenciesMarkMixedOnlyUnconverted) {
  Fixture f = sampleLedger();
  f.summary.fallbackAccounts = {{3, kEur}};
  struct Case {
    bool converted;
    std::vector<std::optional<qint64>> currencyIds;
    std::vector<bool> mixed;
  };
  const Case cases[] = {
      {false, {kUsd, kUsd, std::nullopt, std::nullopt}, {false, false, false, true}},
      {true, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    f.summary.converted = c.converted;
    const std::vector<AccountSection> sections = f.sections(AccountGroupBy::group);
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].total, dec("600"));  // the closed card (4) counts
    EXPECT_EQ(sections[2].total, Decimal());
    EXPECT_EQ(sections[3].total, dec("1600"));
    EXPECT_EQ(sections[3].fallbackCurrencyIds, (std::set<qint64>{kEur}));
    std::vector<std::optional<qint64>> currencyIds;
    std::vector<bool> mixed;
    for (const AccountSection& s : sections) {
      currencyIds.push_back(s.currencyId);
      mixed.push_back(s.mixedCurrencies);
    }
    EXPECT_EQ(currencyIds, c.currencyIds);
    EXPECT_EQ(mixed, c.mixed);
  }
}

TEST(AccountsLedgerChoices, AutomaticGroupingNamesAndAvailableBalance) {
  const std::vector<AccountGroup> groups = {accountGroup(1, "A"), accountGroup(2, "B")};
  struct GroupCase {
    std::vector<std::optional<qint64>> accountGroups;
    AccountGroupBy expected;
  };
  const GroupCase groupCases[] = {
      {{}, AccountGroupBy::accountType},
      {{1, 1, std::nullopt}, AccountGroupBy::accountType},
      {{1, 9}, AccountGroupBy::accountType},  // 9 is not a live group
      {{1, 2}, AccountGroupBy::group},
  };
  for (const GroupCase& c : groupCases) {
    std::vector<Account> accounts;
    for (const auto& g : c.accountGroups) accounts.push_back(with(ledgerAccount(qint64(accounts.size()) + 1, "x"), g));
    EXPECT_EQ(defaultGroupBy(accounts, groups), c.expected);
  }
  EXPECT_EQ(defaultGroupBy({}, {}), AccountGroupBy::accountType);

  EXPECT_EQ(accountGroupByFromName(QStringLiteral("bank")), AccountGroupBy::bank);
  EXPECT_EQ(accountGroupByFromName(QStringLiteral("Bank")), std::nullopt);
  EXPECT_EQ(accountGroupByFromName(std::nullopt), std::nullopt);
  EXPECT_EQ(accountSortByFromId(idOf(AccountSortBy::nameOrder)), AccountSortBy::nameOrder);
  EXPECT_EQ(accountSortByFromId(QStringLiteral("Name")), AccountSortBy::myOrder);
  EXPECT_NE(idOf(AccountSortBy::nameOrder), idOf(AccountSortBy::myOrder));
  EXPECT_EQ(toString(AccountSortBy::nameOrder), QStringLiteral("AccountSortBy.nameOrder"));
  EXPECT_EQ(toString(AccountGroupBy::accountType), QStringLiteral("AccountGroupBy.accountType"));

  EXPECT_EQ(availableBalance(dec("-200"), dec("0.00")), std::nullopt);
  EXPECT_EQ(availableBalance(dec("-200"), dec("-500")), dec("300"));
  EXPECT_EQ(availableBalance(dec("100"), dec("250")), dec("-150"));
}

}  // namespace
}  // namespace pv
