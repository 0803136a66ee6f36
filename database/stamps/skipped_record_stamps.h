// The remembered server stamps of records a pull received but could not apply
// yet, kept in the settings under "sync.skippedStamp." + record uid as decimal
// milliseconds. A new edit stamp of such a record is later than its stamp.
//
// The writers run raw statements: they tell watch streams of `settings`
// nothing, since they are bookkeeping of the sync engine and not edits. The
// context forms run on the worker inside the caller's transaction; the future
// forms open their own. Failures throw DatabaseError.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <span>

#include "database/edit_stamp.h"  // the readers of the stamps, which the stamp rule needs

namespace pv {

class AppDatabase;
class TransactionContext;

// Remembers each record's stamp; a stamp already remembered only grows.
void rememberSkippedRecordStamps(TransactionContext& tx, const std::map<QString, qint64>& millisByRecordUid);
void forgetSkippedRecordStamps(TransactionContext& tx, std::span<const QString> recordUids);
void clearSkippedRecordStamps(TransactionContext& tx);

[[nodiscard]] QFuture<std::optional<qint64>> skippedRecordStampMillis(AppDatabase& db, const QString& recordUid);
[[nodiscard]] QFuture<std::optional<qint64>> newestSkippedRecordStampMillis(AppDatabase& db);
QFuture<void> rememberSkippedRecordStamps(AppDatabase& db, std::map<QString, qint64> millisByRecordUid);
QFuture<void> forgetSkippedRecordStamps(AppDatabase& db, QStringList recordUids);
QFuture<void> clearSkippedRecordStamps(AppDatabase& db);

}  // namespace pv
