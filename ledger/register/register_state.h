// The register's chosen account and what it opens on when none is chosen.
// UI thread only; the hints' future finishes on the document's worker and is
// watched.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

#include "app/state/state_container.h"

namespace pv {

template <class T>
class FutureProvider;
struct Account;
class AppDatabase;

inline constexpr const char* kLastRegisterAccountSetting = "register.lastAccountUid";

// The account chosen in the register; none at first and again whenever
// another document opens.
class SelectedAccountId final : public Controller<std::optional<qint64>> {
 public:
  std::optional<qint64> build(Ref& ref) override;
  void set(std::optional<qint64> accountId) { setState(accountId); }
};

extern const ControllerProvider<SelectedAccountId> selectedAccountIdProvider;

struct RegisterAccountHints {
  std::optional<QString> lastAccountUid;  // the account last shown in the register
  std::set<qint64> investmentAccountIds;  // cash accounts of investment transactions, deleted ones too
  friend bool operator==(const RegisterAccountHints&, const RegisterAccountHints&) = default;
};

// Read once per document and again after each change of
// registerAccountHintsRefreshProvider, which the register page raises once
// it stored the last account.
extern const FutureProvider<RegisterAccountHints> registerAccountHintsProvider;
extern const SettableProvider<int> registerAccountHintsRefreshProvider;

// Stores the account shown in the register as the last one; finishes on the
// worker and fails with its fault.
[[nodiscard]] QFuture<void> storeLastRegisterAccount(AppDatabase& db, const QString& accountUid);

// The hints as they are stored now; finishes on the document's worker.
[[nodiscard]] QFuture<RegisterAccountHints> readRegisterAccountHints(AppDatabase& db);

// The account the register opens on: the one last shown when it is among
// `accounts`, else the first that is neither an investment account nor the
// cash account of an investment transaction, else the first. `accounts`
// must not be empty.
[[nodiscard]] qint64 defaultRegisterAccountId(const std::vector<Account>& accounts,
                                              const RegisterAccountHints& hints);

}  // namespace pv
