#include "ledger/accounts/accounts_ledger.h"

#include <algorithm>
#include <array>

#include "database/schema/ledger_codes.h"

namespace pv {
namespace {

constexpr std::array<const char*, 5> kGroupByNames{"group", "accountType", "bank", "currency", "none"};
constexpr std::array<const char*, 2> kSortByNames{"myOrder", "nameOrder"};
constexpr std::array<const char*, 2> kSortByIds{"my", "name"};

class EnglishSectionTexts final : public AccountSectionTexts {
 public:
  QString bankAccounts() const override { return QStringLiteral("Bank accounts"); }
  QString cashAccounts() const override { return QStringLiteral("Cash accounts"); }
  QString creditAccounts() const override { return QStringLiteral("Credit accounts"); }
  QString investmentAccounts() const override { return QStringLiteral("Investment accounts"); }
  QString otherAccounts() const override { return QStringLiteral("Other accounts"); }
  QString groupByLabel(AccountGroupBy groupBy) const override {
    switch (groupBy) {
      case AccountGroupBy::group: return QStringLiteral("Group");
      case AccountGroupBy::accountType: return QStringLiteral("Account type");
      case AccountGroupBy::bank: return QStringLiteral("Bank");
      case AccountGroupBy::currency: return QStringLiteral("Currency");
      case AccountGroupBy::none: break;
    }
    return QStringLiteral("None");
  }
  QString sortByLabel(AccountSortBy sortBy) const override {
    return sortBy == AccountSortBy::nameOrder ? QStringLiteral("Name") : QStringLiteral("My order");
  }
};

struct RawSection {
  QString key;
  QString title;
  std::optional<AccountGroup> group;
  std::vector<Account> accounts;
};

bool passes(const Account& account, const AccountSectionInputs& in, const QString& query) {
  if (account.isClosed && !in.filter.showClosed) return false;
  if (in.filter.hideZero) {
    const Decimal* balance = &account.initialBalance;
    if (in.balances != nullptr) {
      if (const auto found = in.balances->find(account.id); found != in.balances->end()) balance = &found->second;
    }
    if (balance->isZero()) return false;
  }
  if (query.isEmpty() || account.name.toLower().contains(query)) return true;
  if (account.bankId && in.banksById != nullptr) {
    const auto bank = in.banksById->find(*account.bankId);
    if (bank != in.banksById->end() && bank->second.name.toLower().contains(query)) return true;
  }
  return false;
}

QString uidOrId(const std::optional<QString>& uid, qint64 id) { return uid ? *uid : QString::number(id); }

std::vector<RawSection> rawSections(const std::vector<Account>& ordered, const AccountSectionInputs& in,
                                    const AccountSectionTexts& texts) {
  std::vector<RawSection> out;
  RawSection other{QStringLiteral("other"), texts.otherAccounts(), std::nullopt, {}};
  switch (in.grouping) {
    case AccountGroupBy::group: {
      std::map<qint64, std::size_t> indexOf;
      for (const AccountGroup& group : in.groups) {
        indexOf.emplace(group.id, out.size());
        out.push_back({QStringLiteral("group:") + uidOrId(group.uid, group.id), group.name, group, {}});
      }
      for (const Account& account : ordered) {
        const auto found = account.groupId ? indexOf.find(*account.groupId) : indexOf.end();
        (found == indexOf.end() ? other : out[found->second]).accounts.push_back(account);
      }
      out.push_back(std::move(other));
      break;
    }
    case AccountGroupBy::accountType: {
      out.push_back({QStringLiteral("type:bank"), texts.bankAccounts(), std::nullopt, {}});
      out.push_back({QStringLiteral("type:cash"), texts.cashAccounts(), std::nullopt, {}});
      out.push_back({QStringLiteral("type:credit"), texts.creditAccounts(), std::nullopt, {}});
      out.push_back({QStringLiteral("type:investment"), texts.investmentAccounts(), std::nullopt, {}});
      out.push_back(std::move(other));
      for (const Account& account : ordered) {
        std::size_t index = 4;
        if (const std::optional<AccountType> type = accountTypeOfCode(account.accountType)) {
          switch (*type) {
            case AccountType::checking:
            case AccountType::savings: index = 0; break;
            case AccountType::cash: index = 1; break;
            case AccountType::credit: index = 2; break;
            case AccountType::investment: index = 3; break;
          }
        }
        out[index].accounts.push_back(account);
      }
      break;
    }
    case AccountGroupBy::bank: {
      std::map<qint64, std::size_t> indexOf;
      for (const Account& account : ordered) {
        const Bank* bank = nullptr;
        if (account.bankId && in.banksById != nullptr) {
          const auto found = in.banksById->find(*account.bankId);
          if (found != in.banksById->end()) bank = &found->second;
        }
        if (bank == nullptr) {
          other.accounts.push_back(account);
          continue;
        }
        auto [at, added] = indexOf.emplace(bank->id, out.size());
        if (added) out.push_back({QStringLiteral("bank:") + uidOrId(bank->uid, bank->id), bank->name, std::nullopt, {}});
        out[at->second].accounts.push_back(account);
      }
      std::stable_sort(out.begin(), out.end(),
                       [](const RawSection& a, const RawSection& b) { return a.title.toLower() < b.title.toLower(); });
      out.push_back(std::move(other));
      break;
    }
    case AccountGroupBy::currency: {
      std::map<QString, RawSection> byCode;  // codes in ascending text order
      for (const Account& account : ordered) {
        const std::optional<qint64> id = account.currencyId ? account.currencyId : in.noCurrencyId;
        const Currency* currency = nullptr;
        if (id && in.currenciesById != nullptr) {
          const auto found = in.currenciesById->find(*id);
          if (found != in.currenciesById->end()) currency = &found->second;
        }
        if (currency == nullptr) {
          other.accounts.push_back(account);
          continue;
        }
        RawSection& section = byCode[currency->code];
        if (section.key.isEmpty()) {
          section.key = QStringLiteral("currency:") + currency->code;
          section.title = currency->code;
        }
        section.accounts.push_back(account);
      }
      for (auto& [code, section] : byCode) out.push_back(std::move(section));
      out.push_back(std::move(other));
      break;
    }
    case AccountGroupBy::none:
      out.push_back({QStringLiteral("all"), QString(), std::nullopt, ordered});
      break;
  }
  return out;
}

}  // namespace

QString nameOf(AccountGroupBy groupBy) { return QString::fromLatin1(kGroupByNames.at(static_cast<std::size_t>(groupBy))); }
QString toString(AccountGroupBy groupBy) { return QStringLiteral("AccountGroupBy.") + nameOf(groupBy); }

std::optional<AccountGroupBy> accountGroupByFromName(const std::optional<QString>& name) {
  if (!name) return std::nullopt;
  for (std::size_t i = 0; i < kGroupByNames.size(); ++i) {
    if (*name == QLatin1String(kGroupByNames[i])) return static_cast<AccountGroupBy>(i);
  }
  return std::nullopt;
}

QString toString(AccountSortBy sortBy) {
  return QStringLiteral("AccountSortBy.") + QString::fromLatin1(kSortByNames.at(static_cast<std::size_t>(sortBy)));
}
QString idOf(AccountSortBy sortBy) { return QString::fromLatin1(kSortByIds.at(static_cast<std::size_t>(sortBy))); }

AccountSortBy accountSortByFromId(const QString& id) {
  return id == QLatin1String(kSortByIds[1]) ? AccountSortBy::nameOrder : AccountSortBy::myOrder;
}

const AccountSectionTexts& englishAccountSectionTexts() {
  static const EnglishSectionTexts texts;
  return texts;
}

QString accountTypeSectionTitle(const AccountSectionTexts& texts, std::optional<AccountType> type) {
  if (!type) return texts.otherAccounts();
  switch (*type) {
    case AccountType::checking:
    case AccountType::savings: return texts.bankAccounts();
    case AccountType::cash: return texts.cashAccounts();
    case AccountType::credit: return texts.creditAccounts();
    case AccountType::investment: return texts.investmentAccounts();
  }
  return texts.otherAccounts();
}

std::vector<Account> sortAccountsByName(std::vector<Account> accounts) {
  // QString's operator< compares UTF-16 code units.
  std::vector<std::pair<QString, std::size_t>> keys;
  keys.reserve(accounts.size());
  for (std::size_t i = 0; i < accounts.size(); ++i) keys.emplace_back(accounts[i].name.toLower(), i);
  std::sort(keys.begin(), keys.end(), [&accounts](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : accounts[a.second].id < accounts[b.second].id;
  });
  std::vector<Account> out;
  out.reserve(accounts.size());
  for (const auto& key : keys) out.push_back(std::move(accounts[key.second]));
  return out;
}

std::vector<Account> accountsInDisplayOrder(std::vector<Account> accounts, AccountSortBy sortBy) {
  return sortBy == AccountSortBy::nameOrder ? sortAccountsByName(std::move(accounts)) : accounts;
}

AccountGroupBy defaultGroupBy(std::span<const Account> accounts, std::span<const AccountGroup> groups) {
  std::set<qint64> known;
  for (const AccountGroup& group : groups) known.insert(group.id);
  std::set<qint64> used;
  for (const Account& account : accounts) {
    if (account.groupId && known.contains(*account.groupId)) used.insert(*account.groupId);
  }
  return used.size() >= 2 ? AccountGroupBy::group : AccountGroupBy::accountType;
}

std::optional<Decimal> availableBalance(const Decimal& balance, const Decimal& limit) {
  if (limit.isZero()) return std::nullopt;
  return balance - limit;
}

std::vector<AccountSection> buildAccountSections(const AccountSectionInputs& in) {
  const AccountSectionTexts& texts = in.texts != nullptr ? *in.texts : englishAccountSectionTexts();
  const std::vector<Account> ordered =
      accountsInDisplayOrder(std::vector<Account>(in.accounts.begin(), in.accounts.end()), in.sortBy);
  const QString query = in.filter.query.trimmed().toLower();
  const bool converted = in.summary != nullptr && in.summary->converted;
  std::map<qint64, const Decimal*> valueOf;
  std::map<qint64, qint64> fallbackOf;
  if (in.summary != nullptr) {
    for (const auto& [id, value] : in.summary->valueByAccount) valueOf.emplace(id, &value);
    for (const auto& [id, currency] : in.summary->fallbackAccounts) fallbackOf.emplace(id, currency);
  }

  std::vector<AccountSection> out;
  for (RawSection& raw : rawSections(ordered, in, texts)) {
    AccountSection section;
    section.key = std::move(raw.key);
    section.title = std::move(raw.title);
    section.group = std::move(raw.group);
    std::set<qint64> currencyIds;
    for (const Account& account : raw.accounts) {
      if (const auto value = valueOf.find(account.id); value != valueOf.end()) section.total += *value->second;
      if (const auto fallback = fallbackOf.find(account.id); fallback != fallbackOf.end()) {
        section.fallbackCurrencyIds.insert(fallback->second);
      }
      if (const std::optional<qint64> id = account.currencyId ? account.currencyId : in.noCurrencyId) {
        currencyIds.insert(*id);
      }
      if (passes(account, in, query)) section.shown.push_back(account);
    }
    if (!converted && currencyIds.size() == 1) section.currencyId = *currencyIds.begin();
    section.mixedCurrencies = !converted && currencyIds.size() > 1;
    section.accounts = std::move(raw.accounts);
    const bool keep = section.key == QLatin1String("all") || !section.shown.empty() ||
                      (query.isEmpty() && (section.group.has_value() || !section.accounts.empty()));
    if (keep) out.push_back(std::move(section));
  }
  return out;
}

std::vector<AccountSection> AccountsLedger::sections(AccountGroupBy grouping, const AccountRowFilter& filter,
                                                     const AccountSectionTexts& texts, AccountSortBy sortBy) const {
  AccountSectionInputs in;
  in.accounts = accounts;
  in.banksById = &banksById;
  in.currenciesById = &currenciesById;
  in.filter = filter;
  in.grouping = grouping;
  in.groups = groups;
  in.texts = &texts;
  in.balances = &balances;
  in.noCurrencyId = noCurrencyId;
  in.sortBy = sortBy;
  in.summary = &summary;
  return buildAccountSections(in);
}

std::optional<qint64> AccountsLedger::currencyIdOf(const Account& account) const {
  const std::optional<qint64> id = account.currencyId ? account.currencyId : noCurrencyId;
  if (!id) return std::nullopt;
  const auto found = sameCurrency.find(*id);
  return found == sameCurrency.end() ? *id : found->second;
}

const MoneyStyle& AccountsLedger::styleOfCurrency(std::optional<qint64> currencyId) const {
  if (!currencyId) return fallbackStyle;
  const auto found = currencyStyles.find(*currencyId);
  return found == currencyStyles.end() ? fallbackStyle : found->second;
}

const MoneyStyle& AccountsLedger::sectionStyle(const AccountSection& section) const {
  return styleOfCurrency(section.currencyId ? section.currencyId : summary.currencyId);
}

bool AccountsLedger::showsEquivalent(const Account& account) const {
  return summary.converted && currencyIdOf(account) != summary.currencyId;
}

AccountsLedger makeAccountsLedger(AccountsLedgerInputs inputs) {
  AccountsLedger ledger;
  if (inputs.balances != nullptr) {
    for (const AccountBalanceRow& row : inputs.balances->rows) {
      ledger.balances[row.accountId] = row.balance;
      if (row.investmentValue) ledger.cashBalances[row.accountId] = row.balance - *row.investmentValue;
    }
    ledger.summary = netWorthSummary(*inputs.balances, inputs.rates, inputs.sameCurrency);
  } else {
    ledger.summary = netWorthSummary(AccountBalances{}, inputs.rates, inputs.sameCurrency);
  }
  for (const Bank& bank : inputs.banks) ledger.banksById.emplace(bank.id, bank);
  for (const Currency& currency : inputs.currencies) ledger.currenciesById.emplace(currency.id, currency);
  ledger.accounts = std::move(inputs.accounts);
  ledger.groups = std::move(inputs.groups);
  ledger.importedCounts = std::move(inputs.importedCounts);
  ledger.noCurrencyId = inputs.noCurrencyId;
  ledger.currencyStyles = std::move(inputs.currencyStyles);
  ledger.sameCurrency = std::move(inputs.sameCurrency);
  return ledger;
}

}  // namespace pv
