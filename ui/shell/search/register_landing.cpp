#include "ui/shell/search/register_landing.h"

namespace pv {

QString hideReconciledOffMessage(const QString& account) {
  return QStringLiteral("Hide reconciled turned off for %1, so the chosen transaction shows.").arg(account);
}

void landOnTransaction(RegisterLandingTarget& target, const LedgerTransaction& transaction, const SearchLedger& ledger,
                       const QString& typedQuery, const NumberMarks& marks) {
  std::set<qint64> scope;
  for (const Account& account : ledger.scopedAccounts) scope.insert(account.id);
  const qint64 accountId = landingAccountId(transaction, scope);
  const LedgerNames names = ledgerNamesOf(ledger);
  const RegisterRow row = registerRowOf(transaction, accountId, names, [&](const Decimal& amount) {
    return formatInAccountStyle(ledger, accountId, amount, marks).value_or(formatAmount(amount, 2, marks));
  });
  const RegisterLandingPlan plan = planRegisterLanding(target.registerQuery(accountId),
                                                       target.hideReconciled(accountId), typedQuery.trimmed(), row,
                                                       marks);
  target.selectAccount(accountId);
  if (plan.turnOffHideReconciled) {
    target.turnOffHideReconciled(accountId);
    const auto name = names.accounts.find(accountId);
    target.showMessage(hideReconciledOffMessage(name == names.accounts.end() ? QString() : name->second));
  }
  target.setRegisterQuery(accountId, plan.query);
}

}  // namespace pv
