// How the synchronisation engine's work in progress is written to and read
// from the document: the queue of local changes still to push
// (`pending_changes`) and the parked incoming records (`sync_pending_apply`).
// Plain statements on the caller's connection, so each call can run inside
// the caller's transaction. Worker thread only; failures throw DatabaseError.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "database/tables/pending_changes_table.h"
#include "database/tables/sync_pending_apply_table.h"

namespace pv {

class Connection;

// ---- pending_changes

// Change capture of one row of a syncable table: its entry is replaced by
// (uid, type, the later of the two moments, whether `deletedAt` is set).
// Throws ArgumentError when neither moment is given.
void queueCapturedChange(Connection& connection, const QString& recordUid, const QString& recordType,
                         const std::optional<QDateTime>& updatedAt, const std::optional<QDateTime>& deletedAt);

// Rows removed for good: each uid is queued as a deletion stamped `now`,
// replacing whatever was queued for it.
void queuePurgedRows(Connection& connection, const QString& recordType, std::span<const QString> recordUids,
                     const QDateTime& now);

// Queues a record again; an entry already queued keeps its type and flag and
// takes the later of the two stamps.
void requeueChange(Connection& connection, const QString& recordUid, const QString& recordType,
                   const QDateTime& stamp, bool deleted);

// A row that takes a new uid: the old uid, when it had one, is queued as a
// deletion stamped `now`; the new one is queued with the row's stamp unless
// it already is.
void queueRekey(Connection& connection, const QString& recordType, const std::optional<QString>& oldUid,
                const QString& newUid, const QDateTime& rowStamp, const QDateTime& now);

// Every entry, oldest stamp first (then by uid).
[[nodiscard]] std::vector<PendingChange> readPendingChanges(Connection& connection,
                                                            const PendingChangesTable& table);

// Deletes the entry of `recordUid` whatever its stamp: a fixed-uid record
// with nothing left to send.
void dropPendingChange(Connection& connection, const QString& recordUid);

// Queues every live, stamped transaction with a uid and at least one split
// line or tag, keeping entries already queued. Returns the entries added.
qint64 queueTransactionsWithChildren(Connection& connection);

// The newest stamp queued, in whole seconds; none for an empty queue.
[[nodiscard]] std::optional<qint64> newestPendingStamp(Connection& connection);

// Where a paged read of the queue stands: after this entry, in the order of
// readPendingChanges.
struct PendingChangesCursor {
  qint64 updatedAt = 0;
  QString recordUid{};
};

// At most `limit` entries in readPendingChanges' order, after `after` (from
// the start without one), stamped no later than `newestStamp`, leaving out
// entries of `skippedTypes`.
[[nodiscard]] std::vector<PendingChange> readPendingChangesPage(Connection& connection,
                                                                const PendingChangesTable& table,
                                                                const std::optional<PendingChangesCursor>& after,
                                                                qint64 newestStamp,
                                                                std::span<const QString> skippedTypes, int limit);

// After a push of `recordUid` at `pushedStamp`: deletes its entry unless it
// was stamped later meanwhile. True when the entry was deleted.
bool clearPushedChange(Connection& connection, const QString& recordUid, const QDateTime& pushedStamp);

// The repair at open that gave `rowsGivenNewUids` rows a new uid: entries
// whose uid is not 32 characters of 0-9 and a-f are deleted, and nothing
// is done when no row was re-uided. Returns the entries deleted.
qint64 dropNonOpaquePendingChanges(Connection& connection, qint64 rowsGivenNewUids);

// True while nothing is queued in either direction.
[[nodiscard]] bool neverConnectedToSync(Connection& connection);

// ---- sync_pending_apply

// Why an incoming record waits; stored as the enumerator's name.
enum class ParkReason {
  missingParent,
  missingRequiredRef,
  parentGone,
  malformed,
  unknownType,
  constraint,
  olderFormat,
  tombstoneOfNothing,  // not parked: a deletion received for a record never had
};

[[nodiscard]] QString parkReasonText(ParkReason reason);
// Nothing for a text that names no reason.
[[nodiscard]] std::optional<ParkReason> parkReasonFromText(const QString& text);

// The member of a parked row's JSON that marks the record as a deletion.
inline constexpr char kParkedDeletionMember[] = "$deleted";

struct ParkedRecord {
  QString recordUid;
  QString recordType;
  qint64 stampMillis = 0;
  QString rowJson;  // a JSON map; a deletion carries kParkedDeletionMember: true
  ParkReason reason = ParkReason::malformed;
  std::optional<QString> detail;
};

// Parks a record with no attempts yet. A record already parked takes the new
// type, stamp, row, reason and detail only when the new stamp is not older;
// its attempts and first-parked stamp stay. Throws ArgumentError for the
// deletion-marker reason, which has its own call.
void parkRecord(Connection& connection, const ParkedRecord& record);

// Remembers a deletion of a record this document never had, replacing the
// entry of that uid unless that one is newer: a live copy parked at a later
// stamp outlives an older deletion. True when the marker was written.
bool markDeletionOfUnknownRecord(Connection& connection, const QString& recordUid, const QString& recordType,
                                 qint64 stampMillis);
// Whether a deletion marker is kept for `recordUid`.
[[nodiscard]] bool isGone(Connection& connection, const QString& recordUid);

// An incoming record was applied or needed no change: its entry goes when it
// is not newer than `incomingStampMillis`. True when one was deleted.
bool clearSettledRecord(Connection& connection, const QString& recordUid, qint64 incomingStampMillis);

// The start of a pull: one more attempt on every parked entry.
void countRetryAttempt(Connection& connection);

// The parked entries to retry, by stamp then uid; deletion markers left out.
[[nodiscard]] std::vector<SyncPendingApplyData> parkedForRetry(Connection& connection,
                                                               const SyncPendingApplyTable& table);

struct ParkedSummary {
  qint64 missingParent = 0;
  qint64 missingParentRetried = 0;  // of those, with 3 attempts or more
  qint64 parentGone = 0;
  qint64 other = 0;  // every other reason but deletion markers
  friend bool operator==(const ParkedSummary&, const ParkedSummary&) = default;
};

[[nodiscard]] ParkedSummary summarizeParked(Connection& connection);

// Parked transactions and scheduled transactions that may still apply: those
// waiting on a gone parent and deletion markers are left out.
[[nodiscard]] qint64 parkedPostingRecordCount(Connection& connection);

}  // namespace pv
