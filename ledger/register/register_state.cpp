#include "ledger/register/register_state.h"

#include <algorithm>

#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "database/access/document_settings.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/ledger_codes.h"
#include "database/tables/accounts_table.h"

namespace pv {

std::optional<qint64> SelectedAccountId::build(Ref& ref) {
  (void)ref.watch(databaseProvider);
  return std::nullopt;
}

const ControllerProvider<SelectedAccountId> selectedAccountIdProvider(
    QStringLiteral("selectedAccountIdProvider"), [] { return std::make_unique<SelectedAccountId>(); });

const SettableProvider<int> registerAccountHintsRefreshProvider(QStringLiteral("registerAccountHintsRefreshProvider"),
                                                                0);

QFuture<RegisterAccountHints> readRegisterAccountHints(AppDatabase& db) {
  return db.transaction<RegisterAccountHints>([db = &db](TransactionContext& tx) {
    RegisterAccountHints hints;
    hints.lastAccountUid = db->getSetting(tx, QString::fromLatin1(kLastRegisterAccountSetting));
    Statement cash =
        tx.connection().prepare(QStringView(u"SELECT DISTINCT \"account_id\" FROM \"investment_transactions\""));
    while (cash.step()) {
      if (!cash.row().isNull(0)) hints.investmentAccountIds.insert(cash.row().integer(0));
    }
    return hints;
  });
}

const FutureProvider<RegisterAccountHints> registerAccountHintsProvider(
    QStringLiteral("registerAccountHintsProvider"), [](Ref& ref) -> std::optional<QFuture<RegisterAccountHints>> {
      (void)ref.watch(registerAccountHintsRefreshProvider);
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return std::nullopt;
      return readRegisterAccountHints(*db);
    });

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

QFuture<void> storeLastRegisterAccount(AppDatabase& db, const QString& accountUid) {
  return setDocumentSetting(db, QString::fromLatin1(kLastRegisterAccountSetting), accountUid);
}

}  // namespace pv
