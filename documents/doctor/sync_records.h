// Two inputs of the doctor's snapshot: the queued local changes whose sync
// record would be too large to leave the device, measured as the push
// measures them, and the report of dates that may show another day than the
// one entered, with its seen marker ("dates.reportSeen"). Their futures
// finish on the document's worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.h"

namespace pv {

class AppDatabase;
class Connection;
struct PendingChange;

// A queued change that cannot be pushed: a parent row has no uid yet.
class WireParentUnavailable : public Error {
 public:
  using Error::Error;
};

// What the push does to a queued change before it sends it: the row's wire
// map and the payload size of its record.
class SyncRecordWire {
 public:
  virtual ~SyncRecordWire();
  // The row's wire map in member order, or none when the row is gone;
  // throws WireParentUnavailable. With `forMeasuring` set it writes nothing.
  // Worker thread, on the database's connection.
  [[nodiscard]] virtual std::optional<nlohmann::ordered_json> readRowForPush(Connection& connection,
                                                                            const QString& recordType,
                                                                            const QString& recordUid,
                                                                            bool forMeasuring) = 0;
  // Bytes of the record's payload (the canonical JSON of {recordType, row}).
  [[nodiscard]] virtual qint64 payloadBytes(const QString& recordType, const nlohmann::ordered_json& row) = 0;
};

struct OversizeSyncRecord {
  QString recordType{};    // "ScheduledTransaction"
  QString longestField{};  // the row's longest text member; empty when it has none
  std::optional<qint64> transactionId{};
  friend bool operator==(const OversizeSyncRecord&, const OversizeSyncRecord&) = default;
};

// A payload this size or smaller fits the largest bucket with its prefix.
inline constexpr qint64 kLargestSyncPayloadBytes = 8188;
// A record whose payload plus prefix is over this goes without its children.
inline constexpr qint64 kChildrenDropBytes = 2048;

// The queued changes, in queue order, whose record is over the limit.
// Deletions are not measured; rows gone or waiting for a parent's uid are
// skipped. `transactionIdOf` gives the row id of a transaction's uid.
[[nodiscard]] std::vector<OversizeSyncRecord> measureOversizeRecords(
    const std::vector<PendingChange>& queued, const std::function<std::optional<nlohmann::ordered_json>(
                                                  const QString& recordType, const QString& recordUid)>& readRow,
    const std::function<qint64(const QString& recordType, const nlohmann::ordered_json& row)>& payloadBytes,
    const std::function<std::optional<qint64>(const QString& uid)>& transactionIdOf);

// Measures the document's queue through `wire`, writing nothing; empty
// without a wire. Read failures other than the two skipped fail the future.
[[nodiscard]] QFuture<std::vector<OversizeSyncRecord>> findOversizeSyncRecords(AppDatabase& db,
                                                                               std::shared_ptr<SyncRecordWire> wire);

struct DatesReport {
  QString key{};
  qint64 notTold = 0;
  qint64 corrected = 0;
  qint64 nowKept = 0;
  [[nodiscard]] bool isEmpty() const noexcept { return notTold == 0 && corrected == 0 && nowKept == 0; }
  friend bool operator==(const DatesReport&, const DatesReport&) = default;
};

// Worker thread, on the database's connection.
[[nodiscard]] DatesReport readDatesReport(AppDatabase& db, Connection& connection);
[[nodiscard]] QFuture<DatesReport> readDatesReport(AppDatabase& db);
// The report, or the empty one once its key has been seen.
[[nodiscard]] QFuture<DatesReport> unseenDatesReport(AppDatabase& db);
// Writes the current report's key as seen; nothing for an empty report.
[[nodiscard]] QFuture<void> markDatesReportSeen(AppDatabase& db);

}  // namespace pv
