// The per-table sync cursors of change capture ("sync.cursor." + table: the
// highest edit stamp already queued, decimal whole seconds) and the reset of
// the pull's position in the cloud. The context forms run on the worker in
// the caller's transaction; failures throw DatabaseError.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

namespace pv {

class AppDatabase;
class TransactionContext;

// An absent or unreadable cursor is 0.
[[nodiscard]] qint64 readSyncCursor(AppDatabase& db, TransactionContext& tx, const QString& table);
void writeSyncCursor(AppDatabase& db, TransactionContext& tx, const QString& table, qint64 cursorSecs);

// Starts the pull of `documentUid` over: its cursor and overlap floor go to
// "0", its tie-break uid to the empty text, its key-hold start, its
// key-skipped floors and every skipped-record stamp are deleted. One transaction.
void resetSyncCursor(AppDatabase& db, TransactionContext& tx, const QString& documentUid);
[[nodiscard]] QFuture<void> resetSyncCursor(AppDatabase& db, QString documentUid);

}  // namespace pv
