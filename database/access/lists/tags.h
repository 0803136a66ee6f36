// Tags: named, coloured labels that transactions carry through link rows and
// schedules in the tag list of their children. Each operation has a form
// over the caller's transaction and one that opens its own and returns a
// future.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <vector>

#include "database/engine/watch.h"
#include "database/schema/tag_color.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Tag;

// The new tag's id; the name is stored as passed.
qint64 addTag(AppDatabase& db, TransactionContext& tx, const QString& name, qint64 color = kDefaultTagColor);
[[nodiscard]] QFuture<qint64> addTag(AppDatabase& db, QString name, qint64 color = kDefaultTagColor);

// An unknown id changes nothing.
void updateTag(AppDatabase& db, TransactionContext& tx, qint64 tagId, qint64 color, const QString& name);
QFuture<void> updateTag(AppDatabase& db, qint64 tagId, qint64 color, QString name);

// The tag of the trimmed name, case included and soft-deleted rows too,
// else a new one in the default colour. The future form joins a call
// already running for the same name.
qint64 getOrCreateTag(AppDatabase& db, TransactionContext& tx, const QString& name);
[[nodiscard]] QFuture<qint64> getOrCreateTag(AppDatabase& db, const QString& name);

// Removes the tag for good, in one transaction: from the tag lists of
// schedules (stamped), its links to transactions (which are re-stamped),
// then the row. Link rows naming an unknown id are removed all the same.
void deleteTag(AppDatabase& db, TransactionContext& tx, qint64 tagId);
QFuture<void> deleteTag(AppDatabase& db, qint64 tagId);

// Every tag, soft-deleted ones too, by name.
[[nodiscard]] Watch<std::vector<Tag>> watchTags(AppDatabase& db);

}  // namespace pv
