#include "ui/import/unified/ofx_account_matching.h"

#include "database/values/accounts/accounts.h"

namespace pv {

std::vector<OfxAccountMatch> matchOfxAccounts(const QList<OfxStatement>& statements,
                                              const std::vector<LocalAccountRef>& accounts) {
  std::vector<OfxAccountMatch> matches;
  matches.reserve(static_cast<std::size_t>(statements.size()));
  for (const OfxStatement& statement : statements) {
    OfxAccountMatch match{statement, std::nullopt};
    if (!statement.accountId.isEmpty()) {
      for (const LocalAccountRef& account : accounts) {
        if (account.number.has_value() && *account.number == statement.accountId) {
          match.localAccountId = account.id;
          break;
        }
      }
    }
    matches.push_back(std::move(match));
  }
  return matches;
}

std::optional<AccountType> accountTypeFromOfx(const QString& accountType, bool isCreditCard) {
  if (isCreditCard) return AccountType::credit;
  const QString upper = accountType.toUpper();
  if (upper == QLatin1String("CHECKING")) return AccountType::checking;
  if (upper == QLatin1String("SAVINGS") || upper == QLatin1String("MONEYMRKT") || upper == QLatin1String("CD")) {
    return AccountType::savings;
  }
  if (upper == QLatin1String("CREDITLINE")) return AccountType::credit;
  return std::nullopt;
}

NewAccount newAccountForStatement(const OfxStatement& statement, int position) {
  NewAccount account;
  account.initialBalance = Decimal();
  account.number = statement.accountId;
  account.accountType = accountTypeFromOfx(statement.accountType, statement.isCreditCard);
  QString name = statement.accountId.isEmpty() ? QStringLiteral("Imported account %1").arg(position)
                                               : statement.accountId;
  if (!statement.accountType.isEmpty()) name = statement.accountType.toLower() + QLatin1Char(' ') + name;
  account.name = name;
  return account;
}

}  // namespace pv
