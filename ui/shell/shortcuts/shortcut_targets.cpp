#include "ui/shell/shortcuts/shortcut_targets.h"

#include <algorithm>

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

}  // namespace pv
