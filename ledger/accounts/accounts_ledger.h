// The accounts ledger: the live accounts with their balances, in which order
// they are listed, how they fall into titled sections and what every
// account, section and the whole ledger is worth. A plain value, rebuilt
// whenever what it reads changes; nothing in it touches the state graph.
// Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "reports/balances/account_balances.h"
#include "core/decimal.h"
#include "core/enums.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/currencies_table.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

enum class AccountGroupBy { group, accountType, bank, currency, none };
// "AccountGroupBy.group".
[[nodiscard]] QString toString(AccountGroupBy groupBy);
[[nodiscard]] QString nameOf(AccountGroupBy groupBy);
// The value of exactly that name; none (automatic) for any other text.
[[nodiscard]] std::optional<AccountGroupBy> accountGroupByFromName(const std::optional<QString>& name);

enum class AccountSortBy { myOrder, nameOrder };
// "AccountSortBy.myOrder".
[[nodiscard]] QString toString(AccountSortBy sortBy);
// The stored id, kept by the view preferences.
[[nodiscard]] QString idOf(AccountSortBy sortBy);
// The value whose id is exactly `id`; `myOrder` for anything else.
[[nodiscard]] AccountSortBy accountSortByFromId(const QString& id);

// The words of the sections, from the message catalogue.
class AccountSectionTexts {
 public:
  virtual ~AccountSectionTexts() = default;
  [[nodiscard]] virtual QString bankAccounts() const = 0;        // "Bank accounts"
  [[nodiscard]] virtual QString cashAccounts() const = 0;        // "Cash accounts"
  [[nodiscard]] virtual QString creditAccounts() const = 0;      // "Credit accounts"
  [[nodiscard]] virtual QString investmentAccounts() const = 0;  // "Investment accounts"
  [[nodiscard]] virtual QString otherAccounts() const = 0;       // "Other accounts"
  // "Group", "Account type", "Bank", "Currency", "None"
  [[nodiscard]] virtual QString groupByLabel(AccountGroupBy groupBy) const = 0;
  // "My order", "Name"
  [[nodiscard]] virtual QString sortByLabel(AccountSortBy sortBy) const = 0;
};
[[nodiscard]] const AccountSectionTexts& englishAccountSectionTexts();

// Checking and savings are bank accounts; no type is other.
[[nodiscard]] QString accountTypeSectionTitle(const AccountSectionTexts& texts, std::optional<AccountType> type);

struct AccountRowFilter {
  bool showClosed = false;
  bool hideZero = false;
  QString query{};  // as typed
};

struct AccountSection {
  QString key{};  // stable; the collapsed-section preferences keep it
  QString title{};
  std::optional<AccountGroup> group{};
  std::vector<Account> accounts{};  // in display order, hidden ones too
  std::vector<Account> shown{};     // those passing the filter
  Decimal total{};                  // of every account of the section
  std::set<qint64> fallbackCurrencyIds{};
  std::optional<qint64> currencyId{};
  bool mixedCurrencies = false;
};

// A new list by lower-cased name (code unit by code unit), equal names by id.
[[nodiscard]] std::vector<Account> sortAccountsByName(std::vector<Account> accounts);
// `nameOrder`: sortAccountsByName; `myOrder`: the list as given (the
// accounts stream's order). The one account order of every picker.
[[nodiscard]] std::vector<Account> accountsInDisplayOrder(std::vector<Account> accounts, AccountSortBy sortBy);

// By group when the accounts point to two or more of the groups, else by type.
[[nodiscard]] AccountGroupBy defaultGroupBy(std::span<const Account> accounts, std::span<const AccountGroup> groups);

// None when the limit is exactly zero, else balance minus limit.
[[nodiscard]] std::optional<Decimal> availableBalance(const Decimal& balance, const Decimal& limit);

struct AccountSectionInputs {
  std::span<const Account> accounts{};
  const std::map<qint64, Bank>* banksById = nullptr;
  const std::map<qint64, Currency>* currenciesById = nullptr;
  AccountRowFilter filter{};
  AccountGroupBy grouping = AccountGroupBy::accountType;
  std::span<const AccountGroup> groups{};
  const AccountSectionTexts* texts = nullptr;  // none: English
  const std::map<qint64, Decimal>* balances = nullptr;
  std::optional<qint64> noCurrencyId{};
  AccountSortBy sortBy = AccountSortBy::myOrder;
  const NetWorthSummary* summary = nullptr;
};

[[nodiscard]] std::vector<AccountSection> buildAccountSections(const AccountSectionInputs& inputs);

struct AccountsLedger {
  std::vector<Account> accounts{};  // as the caller gave them
  std::vector<AccountGroup> groups{};
  NetWorthSummary summary{};
  std::map<qint64, Decimal> balances{};
  std::map<qint64, Decimal> cashBalances{};  // balance less holdings, where there are holdings
  std::map<qint64, qint64> importedCounts{};
  std::map<qint64, Bank> banksById{};
  std::map<qint64, Currency> currenciesById{};
  std::optional<qint64> noCurrencyId{};
  std::map<qint64, MoneyStyle> currencyStyles{};
  SameCurrencyIds sameCurrency{};
  MoneyStyle fallbackStyle{QStringLiteral("$"), 2, {}};  // for a currency without a style

  [[nodiscard]] std::vector<AccountSection> sections(AccountGroupBy grouping, const AccountRowFilter& filter,
                                                     const AccountSectionTexts& texts,
                                                     AccountSortBy sortBy = AccountSortBy::myOrder) const;
  [[nodiscard]] AccountGroupBy defaultGrouping() const { return defaultGroupBy(accounts, groups); }
  // The account's currency, else the no-currency id, made canonical.
  [[nodiscard]] std::optional<qint64> currencyIdOf(const Account& account) const;
  [[nodiscard]] const MoneyStyle& styleOf(const Account& account) const { return styleOfCurrency(currencyIdOf(account)); }
  [[nodiscard]] const MoneyStyle& sectionStyle(const AccountSection& section) const;
  [[nodiscard]] const MoneyStyle& figureStyle() const { return styleOfCurrency(summary.currencyId); }
  // The account row adds the base-currency equivalent.
  [[nodiscard]] bool showsEquivalent(const Account& account) const;
  [[nodiscard]] const MoneyStyle& styleOfCurrency(std::optional<qint64> currencyId) const;
};

// The ledger of `accounts` with the caller's balances: the summary is
// netWorthSummary over them.
struct AccountsLedgerInputs {
  std::vector<Account> accounts{};
  std::vector<AccountGroup> groups{};
  const AccountBalances* balances = nullptr;
  std::span<const FxRate> rates{};
  std::map<qint64, qint64> importedCounts{};
  std::span<const Bank> banks{};
  std::span<const Currency> currencies{};
  std::optional<qint64> noCurrencyId{};
  std::map<qint64, MoneyStyle> currencyStyles{};
  SameCurrencyIds sameCurrency{};
};
[[nodiscard]] AccountsLedger makeAccountsLedger(AccountsLedgerInputs inputs);

}  // namespace pv
