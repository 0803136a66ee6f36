// Removing a soft-deleted account for good. What belongs to the account
// alone goes; what other accounts share with it stays in those accounts,
// with the link cut and a note in its comment: transfers become plain
// deposits or withdrawals, split lines and schedule child lines lose their
// transfer account. All of it in one transaction, so a failure leaves the
// document as it was.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace pv {

class AppDatabase;
class TransactionContext;

// The comment with the note "(was linked to "<name>", which has been
// deleted)" after one space, or the note alone for an empty comment. Without
// a name the note names "a deleted account".
[[nodiscard]] QString purgeSeveredComment(const QString& comment, const std::optional<QString>& accountName);

// Deletes the account and its transactions (with their split lines, tag
// links and attachment rows), its schedules, reconciliations, investment
// transactions, balance checkpoints and goals; severs the transfers, split
// lines and schedule child lines of other accounts that name it. The
// account's deletion state is not checked; an id of no row changes nothing.
// Reconciliations and attachment rows are queued as deletions for sync.
void purgeAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId);
QFuture<void> purgeAccount(AppDatabase& db, qint64 accountId);

}  // namespace pv
