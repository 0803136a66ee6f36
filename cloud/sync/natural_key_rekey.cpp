#include "cloud/sync/natural_key_rekey.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <array>

#include "cloud/sync/apply_outcome.h"
#include "core/calendar_day.h"
#include "core/clock.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/json_integer.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/converters.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/sync_cursor.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

enum class DayParts { yearMonth, yearMonthDay };

struct KeyedTable {
  const char* table;
  const char* parentColumn;
  const char* parentTable;
  const char* dateColumn;
  DayParts parts;
  bool endingBalance;
};

constexpr std::array<KeyedTable, 3> kKeyedTables{{
    {"budget_limit_history", "category_id", "categories", "month", DayParts::yearMonth, false},
    {"reconciliations", "account_id", "accounts", "date", DayParts::yearMonthDay, true},
    {"investment_prices", "investment_id", "investments", "date", DayParts::yearMonthDay, false},
}};

bool isOpaqueIncomingUid(const QString& uid) {
  static const QRegularExpression opaque(QStringLiteral("^[0-9a-f]{32}$"));
  return opaque.match(uid).hasMatch();
}

std::optional<QString> textOf(const OrderedJson& object, const char* member) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(member);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get_ref<const std::string&>());
}

std::optional<qint64> integerOf(const OrderedJson& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end()) return std::nullopt;
  return jsonInteger(*found);
}

const OrderedJson* refsOf(const OrderedJson& row) {
  const auto found = row.find("$refs");
  return found != row.end() && found->is_object() ? &*found : nullptr;
}

bool sameDay(QDate a, QDate b, DayParts parts) {
  if (a.year() != b.year() || a.month() != b.month()) return false;
  return parts == DayParts::yearMonth || a.day() == b.day();
}

struct Candidate {
  qint64 id = 0;
  std::optional<QString> uid;
  std::optional<qint64> updatedAt;
};

Candidate candidateOf(const ResultRow& row) {
  return {row.integer(0), row.isNull(1) ? std::nullopt : std::optional(row.text(1)),
          row.isNull(3) ? std::nullopt : std::optional(row.integer(3))};
}

}  // namespace

bool rekeyRowOfSameNaturalKey(AppDatabase& db, TransactionContext& tx, const QString& table,
                              const QString& incomingUid, const OrderedJson& row) {
  if (table == QLatin1String("exchange_rates")) return rekeyRateOfSameNaturalKey(db, tx, incomingUid, row);
  const KeyedTable* keyed = nullptr;
  for (const KeyedTable& candidate : kKeyedTables) {
    if (table == QLatin1String(candidate.table)) keyed = &candidate;
  }
  if (keyed == nullptr || !isOpaqueIncomingUid(incomingUid) || !row.is_object()) return false;
  const OrderedJson* refs = refsOf(row);
  const std::optional<QString> parentUid = refs ? textOf(*refs, keyed->parentColumn) : std::nullopt;
  const std::optional<qint64> stored = integerOf(row, keyed->dateColumn);
  if (!parentUid || !stored) return false;
  std::optional<Decimal> balance;
  if (keyed->endingBalance) {
    const std::optional<QString> text = textOf(row, "ending_balance");
    if (text) balance = Decimal::parse(QStringView(*text));
    if (!balance) return false;
  }
  const std::optional<qint64> parentId =
      localIdOfUid(tx.connection(), QString::fromLatin1(keyed->parentTable), *parentUid);
  if (!parentId) return false;

  const ComputerClock& clock = db.computerClock();
  const QDate incomingDay = calendarDayOfStoredSeconds(*stored, clock);
  // The names in the statement are the table list's own.
  QString sql = QStringLiteral("SELECT id, uid, %1 AS d, updated_at").arg(QLatin1String(keyed->dateColumn));
  if (keyed->endingBalance) sql += QStringLiteral(", ending_balance AS ex");
  sql += QStringLiteral(" FROM %1 WHERE %2 = ? AND deleted_at IS NULL ORDER BY updated_at DESC, id DESC")
             .arg(QLatin1String(keyed->table), QLatin1String(keyed->parentColumn));
  std::optional<Candidate> match;
  {
    Statement select = tx.connection().prepare(sql);
    select.bind(1, *parentId);
    while (!match && select.step()) {
      const ResultRow candidate = select.row();
      if (candidate.isNull(2) || !sameDay(calendarDayOfStoredSeconds(candidate.integer(2), clock), incomingDay,
                                          keyed->parts)) {
        continue;
      }
      if (balance && (candidate.isNull(4) || Decimal::parse(QStringView(candidate.text(4))) != balance)) continue;
      match = candidateOf(candidate);
    }
  }
  if (!match) return false;
  rekeyTo(db, tx, table, match->id, match->uid, incomingUid, match->updatedAt);
  return true;
}

bool rekeyRateOfSameNaturalKey(AppDatabase& db, TransactionContext& tx, const QString& incomingUid,
                               const OrderedJson& row) {
  if (!isOpaqueIncomingUid(incomingUid) || !row.is_object()) return false;
  const OrderedJson* refs = refsOf(row);
  if (refs == nullptr) return false;
  const auto from = refs->find("from_currency_id");
  const auto to = refs->find("to_currency_id");
  if (from == refs->end() || to == refs->end()) return false;
  const std::optional<QString> fromCode = textOf(*from, "code");
  const std::optional<QString> toCode = textOf(*to, "code");
  const std::optional<qint64> stored = integerOf(row, "date");
  if (!fromCode || !toCode || !stored) return false;

  const ComputerClock& clock = db.computerClock();
  const QDate incomingDay = calendarDayOfStoredSeconds(*stored, clock);
  std::optional<Candidate> match;
  {
    Statement select = tx.connection().prepare(
        "SELECT e.id AS id, e.uid AS uid, e.date AS d, e.updated_at AS updated_at FROM exchange_rates e "
        "JOIN currencies f ON f.id = e.from_currency_id JOIN currencies t ON t.id = e.to_currency_id "
        "WHERE f.code = ? AND t.code = ? AND e.deleted_at IS NULL ORDER BY e.updated_at DESC, e.id DESC");
    select.bind(1, *fromCode);
    select.bind(2, *toCode);
    while (!match && select.step()) {
      const ResultRow candidate = select.row();
      if (candidate.isNull(2) ||
          !sameDay(calendarDayOfStoredSeconds(candidate.integer(2), clock), incomingDay, DayParts::yearMonthDay)) {
        continue;
      }
      match = candidateOf(candidate);
    }
  }
  if (!match) return false;
  rekeyTo(db, tx, QStringLiteral("exchange_rates"), match->id, match->uid, incomingUid, match->updatedAt);
  return true;
}

void rekeyTo(AppDatabase& db, TransactionContext& tx, const QString& table, qint64 localId,
             const std::optional<QString>& oldUid, const QString& newUid, std::optional<qint64> rowUpdatedAtSecs) {
  const std::optional<std::string_view> recordType = syncableTableToRecordType(table.toStdString());
  // The name goes into the statement's text, so only the fixed names pass.
  if (!recordType) throw ArgumentError("table", "must be a synchronised table");
  Connection& connection = tx.connection();
  Statement update = connection.prepare(QStringLiteral("UPDATE %1 SET uid = ? WHERE id = ?").arg(table));
  update.bind(1, newUid);
  update.bind(2, localId);
  update.run();
  // Before the first scan of the table nothing is queued: that scan queues
  // every row anyway.
  if (readSyncCursor(db, tx, table) <= 0) return;
  const QDateTime now = db.clock().now();
  const QDateTime rowStamp = rowUpdatedAtSecs ? momentOfStoredSeconds(*rowUpdatedAtSecs) : now;
  queueRekey(connection, QString::fromUtf8(recordType->data(), static_cast<qsizetype>(recordType->size())), oldUid,
             newUid, rowStamp, now);
  connection.noteWritten(QStringLiteral("pending_changes"));
}

}  // namespace pv
