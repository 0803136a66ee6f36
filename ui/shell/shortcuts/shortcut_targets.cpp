#include "ui/shell/shortcuts/shortcut_targets.h"

#include <algorithm>

#include "database/schema/ledger_codes.h"
#include "database/tables/accounts_table.h"

namespace pv {

const ComputedProvider<std::shared_ptr<RegisterShortcutTarget>> registerShortcutTargetProvider(
    QStringLiteral("registerShortcutTargetProvider"), [](Ref&) { return std::shared_ptr<RegisterShortcutTarget>(); });

const ComputedProvider<AccountSortBy> accountSortByProvider(QStringLiteral("accountSortByProvider"),
                                                            [](Ref&) { return AccountSortBy::myOrder; });

std::vector<Account> accountsInDisplayOrder(std::vector<Account> accounts, AccountSortBy sortBy) {
  if (sortBy != AccountSortBy::nameOrder) return accounts;
  // QString's operator< compares UTF-16 code units, as the order asks.
  std::stable_sort(accounts.begin(), accounts.end(), [](const Account& a, const Account& b) {
    const QString left = a.name.toLower();
    const QString right = b.name.toLower();
    return left != right ? left < right : a.id < b.id;
  });
  return accounts;
}

qint64 defaultRegisterAccountId(const std::vector<Account>& accounts, const RegisterAccountHints& hints) {
  if (hints.lastAccountUid.has_value()) {
    const auto last = std::find_if(accounts.begin(), accounts.end(),
                                   [&](const Account& account) { return account.uid == hints.lastAccountUid; });
    if (last != accounts.end()) return last->id;
  }
  const auto plain = std::find_if(accounts.begin(), accounts.end(), [&](const Account& account) {
    return accountTypeOfCode(account.accountType) != AccountType::investment &&
           !hints.investmentAccountIds.contains(account.id);
  });
  return plain != accounts.end() ? plain->id : accounts.front().id;
}

}  // namespace pv
