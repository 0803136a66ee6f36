// The parking of incoming records that cannot be applied yet, as row
// application and the retry meet it: a parked record keeps its wire row and
// whether it was a deletion, and an applied parent fills in the references
// its children had to leave empty. The statements are the document's
// (database/stamps/sync_queue.h, pending_relink.h). Worker thread only,
// inside the caller's transaction; database failures throw DatabaseError.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "cloud/sync/apply_outcome.h"
#include "core/json_text.h"
#include "database/stamps/pending_relink.h"
#include "database/stamps/sync_queue.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// Parks `row` with the reason and detail; a deletion is parked with its flag
// in the row (a deletion whose row is no map as the tombstone row of its
// uid), and a live row never carries one. The outcome is parked with the
// reason's text, also when a newer parked copy kept its place.
[[nodiscard]] ApplyOutcome park(TransactionContext& tx, const QString& recordType, const QString& recordUid,
                                qint64 stampMillis, const OrderedJson& row, ParkReason reason,
                                const std::optional<QString>& detail, bool deleted = false);

// A parked record as the retry applies it again.
struct ParkedApply {
  OrderedJson row;  // without the deletion flag
  bool deleted = false;
};

// The wire row of a parked entry; none when its JSON is no map. Throws
// nlohmann's parse_error when the JSON does not decode at all.
[[nodiscard]] std::optional<ParkedApply> parkedApplyOf(const QString& rowJson);

// A live record of `parentRecordType` with uid `parentUid` was applied: the
// children waiting for it take its local id where their reference is still
// empty (pending_relink.h). Nothing for a type without a table; the entries
// stay while no row has that uid.
RelinkOutcome relinkChildrenOf(AppDatabase& db, TransactionContext& tx, const QString& parentRecordType,
                               const QString& parentUid);

}  // namespace pv
