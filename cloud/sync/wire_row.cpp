#include "cloud/sync/wire_row.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <utility>

#include "cloud/keys/codec/record_codec.h"
#include "cloud/sync/fixed_uid_records.h"
#include "cloud/sync/incoming_days.h"
#include "cloud/sync/sync_fk_registry.h"
#include "core/calendar_day.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/syncable_tables.h"

namespace pv {
namespace {

using internal::quotedIdentifier;

constexpr const char* kTransactions = "transactions";

std::string utf8(const QString& text) { return text.toStdString(); }

OrderedJson valueOf(const ResultRow& row, int index) {
  switch (row.type(index)) {
    case SqlType::integer:
      return row.integer(index);
    case SqlType::real:
      return row.real(index);
    case SqlType::text:
      return std::string(row.utf8(index));
    case SqlType::blob:  // no synced column holds one; carried as its bytes' text
      return row.blob(index).toStdString();
    case SqlType::null:
      break;
  }
  return nullptr;
}

std::optional<QString> uidOfRow(Connection& connection, const QString& table, qint64 id) {
  CachedStatement select = connection.prepareCached(QStringLiteral("SELECT \"uid\" FROM ") + quotedIdentifier(table) +
                                                    QStringLiteral(" WHERE \"id\" = ?"));
  select->bind(1, id);
  if (!select->step() || select->row().isNull(0)) return std::nullopt;
  return select->row().text(0);
}

std::optional<OrderedJson> currencyDescriptor(Connection& connection, qint64 id) {
  CachedStatement select = connection.prepareCached(std::string_view(
      R"(SELECT "code", "name", "symbol", "decimal_places" FROM "currencies" WHERE "id" = ?)"));
  select->bind(1, id);
  if (!select->step()) return std::nullopt;
  const ResultRow row = select->row();
  OrderedJson descriptor = OrderedJson::object();
  descriptor["code"] = valueOf(row, 0);
  descriptor["name"] = valueOf(row, 1);
  descriptor["symbol"] = valueOf(row, 2);
  descriptor["decimals"] = valueOf(row, 3);
  return descriptor;
}

// The rate's typed mark when its keys are integers and the mark is known.
std::optional<bool> typedMark(AppDatabase& db, TransactionContext& tx, const OrderedJson& map) {
  const auto integerAt = [&](const char* name) -> std::optional<qint64> {
    const auto found = map.find(name);
    if (found == map.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<qint64>();
  };
  const std::optional<qint64> from = integerAt("from_currency_id");
  const std::optional<qint64> to = integerAt("to_currency_id");
  const std::optional<qint64> date = integerAt("date");
  if (!from || !to || !date) return std::nullopt;
  return isRateTyped(db, tx, *from, *to, calendarDayOfStoredSeconds(*date, db.computerClock()));
}

}  // namespace

WireParentUnavailable wireParentUnavailable(const QString& table, const QString& column) {
  return WireParentUnavailable("WireParentUnavailable: " + utf8(table) + "." + utf8(column) +
                               " points at a row with no uid yet");
}

OrderedJson wireTombstoneRow(const QString& recordUid) {
  OrderedJson row = OrderedJson::object();
  row["uid"] = utf8(recordUid);
  row["$w"] = kWireFormatVersion;
  return row;
}

std::optional<OrderedJson> readRowForPush(AppDatabase& db, TransactionContext& tx, const QString& recordType,
                                          const QString& recordUid, bool forMeasure) {
  if (const FixedUidRecord* fixed = fixedUidRecordOf(recordType)) {
    if (recordUid != fixed->recordUid()) return std::nullopt;
    return fixed->readRow(db, tx);
  }
  const std::optional<std::string_view> tableName = syncableTableOfRecordType(recordType.toStdString());
  if (!tableName) return std::nullopt;
  const QString table = QString::fromLatin1(tableName->data(), static_cast<qsizetype>(tableName->size()));
  Connection& connection = tx.connection();

  OrderedJson map = OrderedJson::object();
  std::optional<qint64> id;
  {
    CachedStatement select = connection.prepareCached(QStringLiteral("SELECT * FROM ") + quotedIdentifier(table) +
                                                      QStringLiteral(" WHERE \"uid\" = ?"));
    select->bind(1, recordUid);
    if (!select->step()) return std::nullopt;
    const ResultRow row = select->row();
    for (int i = 0; i < select->columnCount(); ++i) {
      const QString name = select->columnName(i);
      if (name == QLatin1StringView("id")) {
        if (row.type(i) == SqlType::integer) id = row.integer(i);
        continue;
      }
      map[utf8(name)] = valueOf(row, i);
    }
  }

  std::optional<bool> typed;
  if (table == QLatin1StringView("exchange_rates")) typed = typedMark(db, tx, map);

  OrderedJson refs = OrderedJson::object();
  const std::shared_ptr<const SyncFkRegistry> registry = syncFkRegistry(db, connection);
  if (const auto found = registry->find(table); found != registry->end()) {
    for (const FkColumn& fk : found->second) {
      const std::string column = utf8(fk.column);
      const auto member = map.find(column);
      if (member == map.end()) continue;
      const OrderedJson value = std::move(*member);
      map.erase(column);
      if (value.is_null()) continue;
      // A reference column holds the parent's integer id; any other value
      // names no row.
      const std::optional<qint64> parentId =
          value.is_number_integer() ? std::optional<qint64>(value.get<qint64>()) : std::nullopt;
      switch (fk.kind) {
        case FkKind::uid: {
          const std::optional<QString> parentUid =
              parentId ? uidOfRow(connection, fk.parentTable, *parentId) : std::nullopt;
          if (!parentUid) throw wireParentUnavailable(table, fk.column);
          refs[column] = utf8(*parentUid);
          break;
        }
        case FkKind::currency: {
          std::optional<OrderedJson> descriptor =
              parentId ? currencyDescriptor(connection, *parentId) : std::nullopt;
          if (descriptor) refs[column] = std::move(*descriptor);
          break;
        }
        case FkKind::unsupported:
          throw StateError("unreachable: syncFkRegistry rejects these");
      }
    }
  }
  if (!refs.empty()) map["$refs"] = std::move(refs);

  if (!forMeasure) IncomingDays::sendDaysAsTheyArrived(db, tx, table, recordUid, map);
  if (table == QLatin1StringView("portfolios") && id == 1) map["$wellKnown"] = "portfolio.main";
  if (table == QLatin1StringView(kTransactions) && id) {
    if (std::optional<WireChildren> children = readChildrenForPush(db, tx, *id, recordUid)) {
      map["$children"] = children->toJson();
    }
  }
  if (typed) map["$typed"] = *typed;
  map["$w"] = kWireFormatVersion;
  return map;
}

WireChildren readLocalChildren(TransactionContext& tx, qint64 transactionId, bool strict) {
  Connection& connection = tx.connection();
  WireChildren children{std::vector<WireLine>{}, std::vector<QString>{}};
  {
    CachedStatement lines = connection.prepareCached(std::string_view(
        R"(SELECT s."amount", s."comment", s."updated_at", s."category_id", c."uid", s."transfer_account_id", a."uid")"
        R"( FROM "transaction_splits" s LEFT JOIN "categories" c ON c."id" = s."category_id")"
        R"( LEFT JOIN "accounts" a ON a."id" = s."transfer_account_id" WHERE s."transaction_id" = ? ORDER BY s."id")"));
    lines->bind(1, transactionId);
    while (lines->step()) {
      const ResultRow row = lines->row();
      WireLine line;
      line.a = row.isNull(0) ? QString() : row.text(0);
      line.c = row.isNull(1) ? QString() : row.text(1);
      if (row.type(2) == SqlType::integer) line.u = row.integer(2);
      if (!row.isNull(3)) {
        if (!row.isNull(4)) {
          line.k = row.text(4);
        } else if (strict) {
          throw wireParentUnavailable(QStringLiteral("transaction_splits"), QStringLiteral("category_id"));
        }
      }
      if (!row.isNull(5)) {
        if (!row.isNull(6)) {
          line.x = row.text(6);
        } else if (strict) {
          throw wireParentUnavailable(QStringLiteral("transaction_splits"), QStringLiteral("transfer_account_id"));
        }
      }
      children.s->push_back(std::move(line));
    }
  }
  CachedStatement tags = connection.prepareCached(std::string_view(
      R"(SELECT t."uid" FROM "transaction_tags" l LEFT JOIN "tags" t ON t."id" = l."tag_id")"
      R"( WHERE l."transaction_id" = ? ORDER BY l."id")"));
  tags->bind(1, transactionId);
  while (tags->step()) {
    if (tags->row().isNull(0)) {
      if (strict) throw wireParentUnavailable(QStringLiteral("transaction_tags"), QStringLiteral("tag_id"));
      continue;
    }
    children.t->push_back(tags->row().text(0));
  }
  return children;
}

std::optional<WireChildren> readChildrenForPush(AppDatabase& db, TransactionContext& tx, qint64 transactionId,
                                                const QString& transactionUid) {
  WireChildren local = readLocalChildren(tx, transactionId, true);
  std::set<QString> marks;
  for (auto& [uid, kinds] : childrenClearedMarks(db, tx)) {
    if (uid == transactionUid) marks = std::move(kinds);
  }
  WireChildren told;
  if (!local.s->empty() || marks.contains(QStringLiteral("s"))) told.s = std::move(local.s);
  if (!local.t->empty() || marks.contains(QStringLiteral("t"))) told.t = std::move(local.t);
  if (!told.s && !told.t) return std::nullopt;
  return told;
}

namespace {

class CloudSyncRecordWire final : public SyncRecordWire {
 public:
  explicit CloudSyncRecordWire(AppDatabase& db) : db_(db) {}

  std::optional<nlohmann::ordered_json> readRowForPush(Connection& connection, const QString& recordType,
                                                      const QString& recordUid, bool forMeasuring) override {
    return db_.runInTransaction<std::optional<OrderedJson>>(connection, [&](TransactionContext& tx) {
      return pv::readRowForPush(db_, tx, recordType, recordUid, forMeasuring);
    });
  }

  qint64 payloadBytes(const QString& recordType, const nlohmann::ordered_json& row) override {
    return syncRecordPayloadBytes(recordType, row);
  }

 private:
  AppDatabase& db_;
};

}  // namespace

std::shared_ptr<SyncRecordWire> makeCloudSyncRecordWire(AppDatabase& db) {
  return std::make_shared<CloudSyncRecordWire>(db);
}

}  // namespace pv
