// Accounts: adding and editing them (a rename carried into the amount
// formulas of scheduled transactions, with what its undo needs), ordering,
// grouping, closing, soft deletion and restoring, the account form's counts
// and checks, and the watch streams of live and deleted accounts; the form's
// values are in database/values/accounts/accounts.h. Every write is stamped.
// Each operation has a form over the caller's transaction and one that opens
// its own and returns a future; an operation that reads before it writes does
// both in that one transaction.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

#include "database/engine/watch.h"
#include "database/values/accounts/accounts.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Account;
struct AccountsCompanion;

// The new account's id.
qint64 addAccount(AppDatabase& db, TransactionContext& tx, const NewAccount& account);
[[nodiscard]] QFuture<qint64> addAccount(AppDatabase& db, NewAccount account);

// Writes every field (portfolio, sort order, uid and deleted_at stay). A
// changed name, letter case included, is carried into the schedules'
// formulas in the same transaction, unless another live account bears the
// old name in any letter case.
AccountUpdate updateAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId, const AccountEdit& edit);
[[nodiscard]] QFuture<AccountUpdate> updateAccount(AppDatabase& db, qint64 accountId, AccountEdit edit);

// The old name back, and the old formulas on each schedule that still holds
// the rewritten ones. False, with nothing written, when the account is gone
// or is no longer named `rename.newName`.
bool undoAccountRename(AppDatabase& db, TransactionContext& tx, const AccountRenameFormulas& rename);
[[nodiscard]] QFuture<bool> undoAccountRename(AppDatabase& db, AccountRenameFormulas rename);

// Each listed account's zero-based position as its sort order; only moved
// rows are written, unknown ids are passed over.
void reorderAccounts(AppDatabase& db, TransactionContext& tx, const std::vector<qint64>& accountIds);
QFuture<void> reorderAccounts(AppDatabase& db, std::vector<qint64> accountIds);

// The single-row writes: false, with nothing written, when no row has the id.
bool setAccountGroup(AppDatabase& db, TransactionContext& tx, qint64 accountId, std::optional<qint64> groupId);
QFuture<bool> setAccountGroup(AppDatabase& db, qint64 accountId, std::optional<qint64> groupId);
bool setAccountClosed(AppDatabase& db, TransactionContext& tx, qint64 accountId, bool closed);
QFuture<bool> setAccountClosed(AppDatabase& db, qint64 accountId, bool closed);
// deleted_at only: updated_at stays, and the account's rows stay as they are.
bool deleteAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId);
QFuture<bool> deleteAccount(AppDatabase& db, qint64 accountId);
// Live, with a new updated_at, whether or not it was deleted.
bool restoreAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId);
QFuture<bool> restoreAccount(AppDatabase& db, qint64 accountId);

// Live accounts.
[[nodiscard]] qint64 accountCount(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<qint64> accountCount(AppDatabase& db);
// Whether a live account has exactly the trimmed name (case counts).
[[nodiscard]] bool accountNameExists(AppDatabase& db, TransactionContext& tx, const QString& name);
[[nodiscard]] QFuture<bool> accountNameExists(AppDatabase& db, QString name);
// What an account about to be written names that is gone: a group or bank
// deleted (or never there), a currency not there. Read inside the write's
// transaction, so nothing can go between the check and the write.
[[nodiscard]] MissingAccountReference missingAccountReference(TransactionContext& tx, std::optional<qint64> groupId,
                                                              std::optional<qint64> bankId,
                                                              std::optional<qint64> currencyId);
// How many of the account's amounts have a non-zero digit beyond `scale`
// decimal places: its opening balance and limit, its side of live
// transactions, the split lines of its live transactions, and its side of
// live schedules. ArgumentError for a negative scale.
[[nodiscard]] qint64 countAmountsFinerThan(AppDatabase& db, TransactionContext& tx, qint64 accountId, int scale);
[[nodiscard]] QFuture<qint64> countAmountsFinerThan(AppDatabase& db, qint64 accountId, int scale);

// Live accounts by sort order, then name.
[[nodiscard]] Watch<std::vector<Account>> watchAccounts(AppDatabase& db);
[[nodiscard]] Watch<std::vector<Account>> watchAccountsInPortfolio(AppDatabase& db, qint64 portfolioId);
// Soft-deleted accounts, most recently deleted first.
[[nodiscard]] Watch<std::vector<Account>> watchDeletedAccounts(AppDatabase& db);

// One stamped write naming every account: `cleared`, with updated_at the
// stamp, on the accounts that `where` (one parameter, `id`) selects. How a
// deleted group or bank lets go of its accounts.
void clearAccountsReference(AppDatabase& db, TransactionContext& tx, QStringView where, qint64 id,
                            AccountsCompanion cleared);

}  // namespace pv
