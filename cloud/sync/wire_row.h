// The wire row map, format version 2: the plaintext row of every sync record.
// Plain members are the row's own columns but `id` and its references;
// "$refs" carries each reference as the parent's uid or a currency
// descriptor, "$children" a transaction's lines and tags, "$wellKnown" the
// main portfolio, "$typed" a hand-typed exchange rate, and "$w" the version.
// Worker thread only, inside the caller's transaction.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "core/json_text.h"
#include "database/schema/wire_children.h"
#include "documents/doctor/sync_records.h"

namespace pv {

class AppDatabase;
class TransactionContext;

inline constexpr int kWireFormatVersion = 2;

// "WireParentUnavailable: <table>.<column> points at a row with no uid yet".
[[nodiscard]] WireParentUnavailable wireParentUnavailable(const QString& table, const QString& column);

// {"uid": recordUid, "$w": 2}.
[[nodiscard]] OrderedJson wireTombstoneRow(const QString& recordUid);

// The row of `recordUid` as it goes out; none for a type without a table, a
// row that does not exist or a fixed-uid record with nothing to send.
// Unless `forMeasure`, day columns go out as they arrived from another
// device (and stale readings are removed). Throws WireParentUnavailable.
[[nodiscard]] std::optional<OrderedJson> readRowForPush(AppDatabase& db, TransactionContext& tx,
                                                        const QString& recordType, const QString& recordUid,
                                                        bool forMeasure = false);

// Both lists always present. Strict: a line or tag whose parent has no uid
// throws WireParentUnavailable; lenient: that member is left out.
[[nodiscard]] WireChildren readLocalChildren(TransactionContext& tx, qint64 transactionId, bool strict);

// The children to tell for a transaction: the lines and tags it has, or an
// empty list where its children-cleared marks say they were removed; none
// when there is nothing to tell.
[[nodiscard]] std::optional<WireChildren> readChildrenForPush(AppDatabase& db, TransactionContext& tx,
                                                              qint64 transactionId, const QString& transactionUid);

// The doctor's view of the push's reading and measuring.
[[nodiscard]] std::shared_ptr<SyncRecordWire> makeCloudSyncRecordWire(AppDatabase& db);

}  // namespace pv
