#include "database/schema/account_login.h"

#include "database/schema/web_address.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"

namespace pv {

std::optional<QUrl> accountLoginAddress(const Account& account, const Bank* bank) {
  const QString own = account.loginUrl.value_or(QString()).trimmed();
  if (!own.isEmpty()) return openableWebAddress(own);
  if (bank == nullptr) return std::nullopt;
  return openableWebAddress(bank->website);
}

}  // namespace pv
