#include "cloud/sync/parked_applies.h"

#include <vector>

#include "cloud/sync/wire_row.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/schema/syncable_tables.h"

namespace pv {
namespace {

// The schema's table descriptions are static, so one set of targets serves
// every document.
const RelinkTargets& schemaRelinkTargets(const AppDatabase& db) {
  static const RelinkTargets targets = [&db] {
    std::vector<const TableSpec*> specs;
    for (const TableBase* table : db.allTables()) specs.push_back(&table->spec());
    return RelinkTargets(specs);
  }();
  return targets;
}

}  // namespace

ApplyOutcome park(TransactionContext& tx, const QString& recordType, const QString& recordUid, qint64 stampMillis,
                  const OrderedJson& row, ParkReason reason, const std::optional<QString>& detail, bool deleted) {
  std::string json;
  if (deleted && !row.is_object()) {
    // A deletion needs nothing of its row but the flag.
    OrderedJson tombstone = wireTombstoneRow(recordUid);
    tombstone[kParkedDeletionMember] = true;
    json = dumpJson(tombstone, -1, JsonBadUtf8::Replace);
  } else if (deleted || row.contains(kParkedDeletionMember)) {
    // A live row that names the member itself must not come back as a
    // deletion.
    OrderedJson flagged = row;
    if (deleted) {
      flagged[kParkedDeletionMember] = true;
    } else {
      flagged.erase(kParkedDeletionMember);
    }
    json = dumpJson(flagged, -1, JsonBadUtf8::Replace);
  } else {
    json = dumpJson(row, -1, JsonBadUtf8::Replace);
  }
  parkRecord(tx.connection(), {recordUid, recordType, stampMillis, QString::fromStdString(json), reason, detail});
  return ApplyOutcome::parked(parkReasonText(reason));
}

std::optional<ParkedApply> parkedApplyOf(const QString& rowJson) {
  OrderedJson row = parseOrderedJsonOrThrow(rowJson.toStdString());
  if (!row.is_object()) return std::nullopt;
  bool deleted = false;
  if (const auto flag = row.find(kParkedDeletionMember); flag != row.end()) {
    deleted = flag->is_boolean() && flag->get<bool>();
    row.erase(flag);
  }
  return ParkedApply{std::move(row), deleted};
}

RelinkOutcome relinkChildrenOf(AppDatabase& db, TransactionContext& tx, const QString& parentRecordType,
                               const QString& parentUid) {
  const std::optional<std::string_view> table = syncableTableOfRecordType(parentRecordType.toStdString());
  if (!table) return {};
  const QString parentTable = QString::fromUtf8(table->data(), static_cast<qsizetype>(table->size()));
  const std::optional<qint64> parentId = localIdOfUid(tx.connection(), parentTable, parentUid);
  if (!parentId) return {};
  return relinkChildren(tx.connection(), schemaRelinkTargets(db), parentTable, parentUid, *parentId);
}

}  // namespace pv
