#include "database/access/lists/tags.h"

#include <optional>
#include <utility>

#include "database/access/get_or_create.h"
#include "database/access/lists/merges.h"
#include "database/access/lists/reference_rewrites.h"
#include "database/access/rows_watch.h"
#include "database/access/stamped_rows.h"
#include "database/database.h"
#include "database/stamps/touch_transactions.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_tags_table.h"

namespace pv {

qint64 addTag(AppDatabase& db, TransactionContext& tx, const QString& name, qint64 color) {
  return insertStamped(db, tx, db.tags(), TagsCompanion::insert(name, {.color = color}));
}

QFuture<qint64> addTag(AppDatabase& db, QString name, qint64 color) {
  return db.transaction<qint64>(
      [&db, name = std::move(name), color](TransactionContext& tx) { return addTag(db, tx, name, color); });
}

void updateTag(AppDatabase& db, TransactionContext& tx, qint64 tagId, qint64 color, const QString& name) {
  updateRowWithStamp(db, tx, db.tags(), tagId, TagsCompanion{.name = name, .color = color});
}

QFuture<void> updateTag(AppDatabase& db, qint64 tagId, qint64 color, QString name) {
  return db.transaction<void>([&db, tagId, color, name = std::move(name)](TransactionContext& tx) {
    updateTag(db, tx, tagId, color, name);
  });
}

qint64 getOrCreateTag(AppDatabase& db, TransactionContext& tx, const QString& name) {
  const QString trimmed = name.trimmed();
  return tx.transaction([&](TransactionContext& inner) -> qint64 {
    const std::vector<qint64> found =
        internal::idsOf(inner, R"(SELECT "id" FROM "tags" WHERE "name" = ? LIMIT 1)", {SqlValue(trimmed)});
    if (!found.empty()) return found.front();
    return addTag(db, inner, trimmed);
  });
}

QFuture<qint64> getOrCreateTag(AppDatabase& db, const QString& name) {
  const QString trimmed = name.trimmed();
  return lockedGetOrCreate(db, QStringLiteral("tag:") + trimmed, [&db, trimmed](auto after) {
    return db.transaction<qint64>([&db, trimmed](TransactionContext& tx) { return getOrCreateTag(db, tx, trimmed); },
                                  std::move(after));
  });
}

void deleteTag(AppDatabase& db, TransactionContext& tx, qint64 tagId) {
  // One transaction: a failure after the links went would otherwise leave
  // their transactions unstamped, and other devices would keep the tag on them.
  tx.transaction([&](TransactionContext& inner) {
    const std::vector<SqlValue> byTag{SqlValue(tagId)};
    std::optional<QString> uid;
    {
      Statement select = inner.connection().prepare(R"(SELECT "uid" FROM "tags" WHERE "id" = ?)");
      select.bindAll(byTag);
      if (select.step() && !select.row().isNull(0)) uid = select.row().text(0);
    }
    if (uid) {
      ScheduleChildrenRewrite rewrite;
      rewrite.keepTag = [&uid](const QString& tag) { return tag != *uid; };
      for (const ScheduleNaming& naming : schedulesNaming(db, inner, *uid)) {
        if (const std::optional<RewrittenScheduleChildren> rewritten =
                rewriteScheduleChildren(naming.row.children, rewrite)) {
          writeScheduleChildren(db, inner, naming.row.id, rewritten->stored);
        }
      }
    }
    const std::vector<qint64> linked = internal::idsOf(
        inner, R"(SELECT DISTINCT "transaction_id" FROM "transaction_tags" WHERE "tag_id" = ? ORDER BY 1)", byTag);
    (void)db.transactionTags().deleteWhere(inner.connection(), u"\"tag_id\" = ?", byTag);
    (void)db.tags().deleteWhere(inner.connection(), u"\"id\" = ?", byTag);
    touchTransactions(db, inner, linked);
  });
}

QFuture<void> deleteTag(AppDatabase& db, qint64 tagId) {
  return db.transaction<void>([&db, tagId](TransactionContext& tx) { deleteTag(db, tx, tagId); });
}

Watch<std::vector<Tag>> watchTags(AppDatabase& db) {
  return rowsWatch<Tag>(db, {QStringLiteral("tags")}, QStringLiteral(R"(SELECT * FROM "tags" ORDER BY "name", "id")"),
                        {}, [](AppDatabase& d) -> const TagsTable& { return d.tags(); });
}

}  // namespace pv
