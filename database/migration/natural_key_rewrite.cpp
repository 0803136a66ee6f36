// Markers, in the document's settings:
//
//   "uidkey.rewrittenFor"          the marker of the last rewrite that met no
//                                  missing parent and no collision on a live row
//   "uidkey.rewrittenFor." <table> the marker under which that table was last
//                                  rewritten in the same way
//
// A marker is the document uid, ":" and the standard Base64 of the key.
#include "database/migration/natural_key_rewrite.h"

#include <array>

#include "core/calendar_day.h"
#include "core/clock.h"
#include "core/natural_key_uid.h"
#include "database/database.h"
#include "database/dates_correction_result.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/internal/secret_wipe.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/natural_key_tables.h"
#include "database/schema/setting_keys.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/document_uid_key_store.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

struct RewriteTable : NaturalKeyTable {
  // Live rows first, then deleted ones, each by id: a live row takes its
  // natural-key uid before a deleted row of the same key can. Rows whose
  // parent row is gone are not returned and keep their uid.
  const char* rows;
};

// In the order the rewrite visits them.
constexpr RewriteTable kTables[] = {
    {kNaturalKeyTables[0],
     "SELECT p.id AS id, p.uid AS uid, p.date AS d, p.deleted_at AS da, p.updated_at AS ua, i.uid AS pu "
     "FROM investment_prices p JOIN investments i ON i.id = p.investment_id ORDER BY da IS NOT NULL, id"},
    {kNaturalKeyTables[1],
     "SELECT b.id AS id, b.uid AS uid, b.month AS d, b.deleted_at AS da, b.updated_at AS ua, c.uid AS pu "
     "FROM budget_limit_history b JOIN categories c ON c.id = b.category_id ORDER BY da IS NOT NULL, id"},
    {kNaturalKeyTables[2],
     "SELECT e.id AS id, e.uid AS uid, e.date AS d, e.deleted_at AS da, e.updated_at AS ua, f.code AS fc, "
     "t.code AS tc FROM exchange_rates e JOIN currencies f ON f.id = e.from_currency_id JOIN currencies t ON "
     "t.id = e.to_currency_id ORDER BY da IS NOT NULL, id"},
    {kNaturalKeyTables[3],
     "SELECT x.id AS id, x.uid AS uid, x.date AS d, x.deleted_at AS da, x.updated_at AS ua, x.ending_balance AS eb, "
     "a.uid AS pu FROM reconciliations x JOIN accounts a ON a.id = x.account_id ORDER BY da IS NOT NULL, id"},
};

// Column positions of the row queries above: five shared columns, then pu
// (prices, budget months), fc and tc (rates), or eb and pu (reconciliations).
enum RowColumn { cId = 0, cUid, cDay, cDeletedAt, cUpdatedAt, cFifth, cSixth };

const QString kRunMarkerSetting = settingKeys::kNaturalKeyRunMarker;

QString tableMarkerSetting(const QString& table) { return settingKeys::naturalKeyTableMarker(table); }

bool isOpaqueUid(QStringView uid) {
  if (uid.size() != 32) return false;
  for (const QChar ch : uid) {
    const char16_t c = ch.unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

bool cleanDatesCorrection(const AppDatabase& database) {
  const std::optional<DatesCorrectionResult> result = database.datesCorrection().lastResult();
  return result.has_value() && isCleanDatesCorrection(*result);
}

// The row's uid when the row exists and its uid is opaque.
std::optional<QString> uidOf(Connection& connection, const char* table, qint64 id) {
  Statement statement = connection.prepare(QStringLiteral("SELECT uid FROM %1 WHERE id = ?").arg(QLatin1String(table)));
  statement.bind(1, id);
  if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
  QString uid = statement.row().text(0);
  if (!isOpaqueUid(uid)) return std::nullopt;
  return uid;
}

// The table's rows were rewritten under an earlier key and have been pushed
// since: its peers hold them under uids that are about to change.
bool releasedUnderAnotherKey(const AppDatabase& database, TransactionContext& tx, const QString& table,
                             const QString& marker) {
  const std::optional<QString> tableMarker = database.getSetting(tx, tableMarkerSetting(table));
  if (!tableMarker.has_value() || *tableMarker == marker) return false;
  return internal::storedInteger(database.getSetting(tx, syncCursorSettingKey(table))).value_or(0) > 0;
}

struct TableCounts {
  qint64 missingParents = 0;
  qint64 collisions = 0;
};

}  // namespace

QString naturalKeyMarker(const DocumentUidKeyState& state) {
  QByteArray base64 = state.key.bytes().toBase64();
  QString marker = state.documentUid + u':' + QString::fromLatin1(base64);
  internal::wipe(base64);
  return marker;
}

NaturalKeyRewriteResult NaturalKeyRewrite::rewriteNaturalKeyUids(TransactionContext& tx,
                                                                 const QString& documentUid) const {
  NaturalKeyRewriteResult result;
  if (!cleanDatesCorrection(database_)) return result;
  const std::optional<DocumentUidKeyState> state =
      DocumentUidKeyStore(database_).readDocumentUidKeyState(tx, documentUid);
  if (!state.has_value()) return result;
  const QString marker = naturalKeyMarker(*state);
  const QByteArray& key = state->key.bytes();
  Connection& connection = tx.connection();
  const ComputerClock& clock = database_.computerClock();
  // The clock of edit stamps and queued deletions.
  const QDateTime now = momentOfStoredSeconds(storedSecondsOfMoment(database_.clock().now()));

  for (const RewriteTable& table : kTables) {
    connection.execute(
        QStringLiteral("UPDATE %1 SET updated_at = 1 WHERE updated_at IS NULL").arg(QLatin1String(table.name)));
  }

  bool queued = false;
  for (const RewriteTable& table : kTables) {
    const QString name = QLatin1String(table.name);
    const bool released = releasedUnderAnotherKey(database_, tx, name, marker);
    const std::optional<std::string_view> recordType = syncableTableToRecordType(table.name);
    const QString recordTypeText =
        recordType.has_value() ? QString::fromLatin1(recordType->data(), static_cast<qsizetype>(recordType->size()))
                               : QString();
    TableCounts counts;
    Statement collision =
        connection.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE uid = ? AND id != ? LIMIT 1").arg(name));
    Statement update = connection.prepare(QStringLiteral("UPDATE %1 SET uid = ? WHERE id = ?").arg(name));
    // The ORDER BY on an expression makes SQLite sort the whole result before
    // the first row comes back, so the updates below cannot disturb the read.
    Statement rows = connection.prepare(table.rows);
    while (rows.step()) {
      const ResultRow row = rows.row();
      const qint64 id = row.integer(cId);
      const bool live = row.isNull(cDeletedAt);
      const QDate day = calendarDayOfStoredSeconds(row.integer(cDay), clock);
      QString uid;
      if (table.kind == KeyKind::rate) {
        uid = rateUid(key, day, row.text(cFifth), row.text(cSixth));
      } else {
        const int parentColumn = table.kind == KeyKind::reconciliation ? cSixth : cFifth;
        const QString parentUid = row.isNull(parentColumn) ? QString() : row.text(parentColumn);
        if (!isOpaqueUid(parentUid)) {
          if (live) ++counts.missingParents;
          continue;
        }
        switch (table.kind) {
          case KeyKind::price:
            uid = priceUid(key, day, parentUid);
            break;
          case KeyKind::budget:
            uid = budgetMonthUid(key, parentUid, day);
            break;
          case KeyKind::reconciliation:
            // Throws for a balance that is not a decimal: the run rolls back.
            uid = reconciliationUid(key, parentUid, day, DecimalConverter::fromSql(row.utf8(cFifth)));
            break;
          case KeyKind::rate:
            break;
        }
      }
      const std::optional<QString> oldUid = row.isNull(cUid) ? std::nullopt : std::optional(row.text(cUid));
      if (oldUid == uid) continue;

      collision.bind(1, uid).bind(2, id);
      const bool taken = collision.step();
      collision.reset();
      if (taken) {
        if (live) ++counts.collisions;
        continue;
      }
      update.bind(1, uid).bind(2, id);
      update.run();
      update.reset();
      ++result.rewritten;

      if (released && recordType.has_value() && oldUid.has_value() && live) {
        const QDateTime rowStamp = row.isNull(cUpdatedAt) ? now : momentOfStoredSeconds(row.integer(cUpdatedAt));
        queueRekey(connection, recordTypeText, *oldUid, uid, rowStamp, now);
        queued = true;
      }
    }
    if (counts.missingParents == 0 && counts.collisions == 0) {
      database_.setSetting(tx, tableMarkerSetting(name), marker);
    }
    result.missingParents += counts.missingParents;
    result.collisions += counts.collisions;
  }
  if (result.missingParents == 0 && result.collisions == 0) database_.setSetting(tx, kRunMarkerSetting, marker);
  // The uids themselves changed silently; only the queue is news.
  if (queued) connection.noteWritten(QStringLiteral("pending_changes"));
  result.marker = marker;
  return result;
}

bool NaturalKeyRewrite::naturalKeyRewriteDue(TransactionContext& tx, const QString& documentUid) const {
  const std::optional<DocumentUidKeyState> state =
      DocumentUidKeyStore(database_).readDocumentUidKeyState(tx, documentUid);
  if (!state.has_value()) return false;
  return database_.getSetting(tx, kRunMarkerSetting) != naturalKeyMarker(*state);
}

bool NaturalKeyRewrite::naturalKeyTableReleased(TransactionContext& tx, const QString& table) const {
  if (!cleanDatesCorrection(database_)) return false;
  const std::optional<DocumentUidKeyState> state = DocumentUidKeyStore(database_).readDocumentUidKeyState(tx);
  if (!state.has_value() || !state->confirmed) return false;
  return database_.getSetting(tx, tableMarkerSetting(table)) == naturalKeyMarker(*state);
}

std::optional<QString> NaturalKeyRewrite::priceUidForInsert(TransactionContext& tx, qint64 investmentId,
                                                            QDate day) const {
  if (!cleanDatesCorrection(database_)) return std::nullopt;
  const std::optional<DocumentUidKeyBytes> key = DocumentUidKeyStore(database_).readDocumentUidKey(tx);
  if (!key.has_value()) return std::nullopt;
  const std::optional<QString> parent = uidOf(tx.connection(), "investments", investmentId);
  if (!parent.has_value()) return std::nullopt;
  return priceUid(key->bytes(), day, *parent);
}

std::optional<QString> NaturalKeyRewrite::budgetMonthUidForInsert(TransactionContext& tx, qint64 categoryId,
                                                                  QDate month) const {
  if (!cleanDatesCorrection(database_)) return std::nullopt;
  const std::optional<DocumentUidKeyBytes> key = DocumentUidKeyStore(database_).readDocumentUidKey(tx);
  if (!key.has_value()) return std::nullopt;
  const std::optional<QString> parent = uidOf(tx.connection(), "categories", categoryId);
  if (!parent.has_value()) return std::nullopt;
  return budgetMonthUid(key->bytes(), *parent, month);
}

std::optional<QString> NaturalKeyRewrite::reconciliationUidForInsert(TransactionContext& tx, qint64 accountId,
                                                                     QDate day, const Decimal& endingBalance) const {
  if (!cleanDatesCorrection(database_)) return std::nullopt;
  const std::optional<DocumentUidKeyBytes> key = DocumentUidKeyStore(database_).readDocumentUidKey(tx);
  if (!key.has_value()) return std::nullopt;
  const std::optional<QString> parent = uidOf(tx.connection(), "accounts", accountId);
  if (!parent.has_value()) return std::nullopt;
  return reconciliationUid(key->bytes(), *parent, day, endingBalance);
}

std::optional<QString> NaturalKeyRewrite::rateUidForInsert(TransactionContext& tx, qint64 fromCurrencyId,
                                                           qint64 toCurrencyId, QDate day) const {
  if (!cleanDatesCorrection(database_)) return std::nullopt;
  const std::optional<DocumentUidKeyBytes> key = DocumentUidKeyStore(database_).readDocumentUidKey(tx);
  if (!key.has_value()) return std::nullopt;
  Statement codes = tx.connection().prepare(
      "SELECT f.code AS fc, t.code AS tc FROM currencies f, currencies t WHERE f.id = ? AND t.id = ?");
  codes.bind(1, fromCurrencyId).bind(2, toCurrencyId);
  if (!codes.step()) return std::nullopt;
  return rateUid(key->bytes(), day, codes.row().text(0), codes.row().text(1));
}

QFuture<NaturalKeyRewriteResult> NaturalKeyRewrite::rewriteNaturalKeyUids(QString documentUid) {
  return database_.transaction<NaturalKeyRewriteResult>(
      [self = *this, documentUid = std::move(documentUid)](TransactionContext& tx) {
        return self.rewriteNaturalKeyUids(tx, documentUid);
      });
}

QFuture<bool> NaturalKeyRewrite::naturalKeyRewriteDue(QString documentUid) {
  return database_.transaction<bool>([self = *this, documentUid = std::move(documentUid)](TransactionContext& tx) {
    return self.naturalKeyRewriteDue(tx, documentUid);
  });
}

QFuture<bool> NaturalKeyRewrite::naturalKeyTableReleased(QString table) {
  return database_.transaction<bool>([self = *this, table = std::move(table)](TransactionContext& tx) {
    return self.naturalKeyTableReleased(tx, table);
  });
}

QFuture<std::optional<QString>> NaturalKeyRewrite::priceUidForInsert(qint64 investmentId, QDate day) {
  return database_.transaction<std::optional<QString>>([self = *this, investmentId, day](TransactionContext& tx) {
    return self.priceUidForInsert(tx, investmentId, day);
  });
}

QFuture<std::optional<QString>> NaturalKeyRewrite::budgetMonthUidForInsert(qint64 categoryId, QDate month) {
  return database_.transaction<std::optional<QString>>([self = *this, categoryId, month](TransactionContext& tx) {
    return self.budgetMonthUidForInsert(tx, categoryId, month);
  });
}

QFuture<std::optional<QString>> NaturalKeyRewrite::reconciliationUidForInsert(qint64 accountId, QDate day,
                                                                              Decimal endingBalance) {
  return database_.transaction<std::optional<QString>>(
      [self = *this, accountId, day, endingBalance = std::move(endingBalance)](TransactionContext& tx) {
        return self.reconciliationUidForInsert(tx, accountId, day, endingBalance);
      });
}

QFuture<std::optional<QString>> NaturalKeyRewrite::rateUidForInsert(qint64 fromCurrencyId, qint64 toCurrencyId,
                                                                    QDate day) {
  return database_.transaction<std::optional<QString>>(
      [self = *this, fromCurrencyId, toCurrencyId, day](TransactionContext& tx) {
        return self.rateUidForInsert(tx, fromCurrencyId, toCurrencyId, day);
      });
}

}  // namespace pv
