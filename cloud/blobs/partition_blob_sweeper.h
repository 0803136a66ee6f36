// The daily sweep of a capture partition's storage: every record of the
// partition is read and opened, the blob ids they refer to (the "blob_id"
// column, and any blob id a text of a row mentions) are collected, and the
// listed blobs that no record refers to and whose chunk 0 is at least 24 h
// old are deleted. A partition is swept at most once per 24 h (the ledger,
// a document setting) and never twice at once (the in-flight set, owned by
// the state graph, capture_partition_state.h). Whenever the view of the records could be incomplete
// or misread (a key not held, a record that does not open, an unknown blob
// column, a listing that no record names) the sweep is skipped and nothing
// is deleted; a failing page ends it with that failure before any
// deletion. Make and call on the application's thread; futures finish
// there.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "core/json_text.h"

namespace pv {

class AppDatabase;
class Clock;
class PartitionBlobStorageTransport;
class PartitionRecordsTransport;
class SecretBytes;
class Sodium;
struct PartitionRecord;

inline constexpr std::chrono::seconds kCaptureSweepInterval{86'400};
inline constexpr std::chrono::seconds kCaptureBlobMinimumAge{86'400};
inline constexpr int kCaptureSweepPageSize = 200;
inline constexpr qsizetype kLongestWholeTextMention = 256;

// The seven blob columns a partition record may carry.
[[nodiscard]] const QStringList& captureRecordBlobColumns();

// user uid "/" document uid "/" partition id.
[[nodiscard]] QString capturePartitionSweepLedgerKey(const QString& userUid, const QString& documentUid,
                                                     const QString& partitionId);

class CaptureSweepLedger {
 public:
  virtual ~CaptureSweepLedger() = default;
  [[nodiscard]] virtual QFuture<std::optional<QDateTime>> lastAttemptAt(const QString& ledgerKey) const = 0;
  [[nodiscard]] virtual QFuture<void> recordAttempt(const QString& ledgerKey, const QDateTime& at) const = 0;
};

// One setting per partition: the attempt in UTC, ISO 8601 with
// milliseconds and "Z". A value that does not parse is no attempt. Holds
// the database, which a run may outlive while it waits.
class SettingsCaptureSweepLedger final : public CaptureSweepLedger {
 public:
  explicit SettingsCaptureSweepLedger(std::shared_ptr<AppDatabase> db);
  [[nodiscard]] QFuture<std::optional<QDateTime>> lastAttemptAt(const QString& ledgerKey) const override;
  [[nodiscard]] QFuture<void> recordAttempt(const QString& ledgerKey, const QDateTime& at) const override;

  [[nodiscard]] static QString settingKey(const QString& ledgerKey);
  [[nodiscard]] static QString storedTime(const QDateTime& at);
  [[nodiscard]] static std::optional<QDateTime> parseStoredTime(const QString& text);

 private:
  std::shared_ptr<AppDatabase> db_;
};

// The ledger keys of the sweeps running in this application run.
class CaptureSweepsInFlight {
 public:
  // False when the key is already in.
  bool enter(const QString& ledgerKey) { return keys_.insert(ledgerKey).second; }
  void leave(const QString& ledgerKey) { keys_.erase(ledgerKey); }
  [[nodiscard]] bool contains(const QString& ledgerKey) const { return keys_.count(ledgerKey) != 0; }

 private:
  std::set<QString> keys_;
};

enum class CapturePartitionSweepSkipReason { keyNotHeld, undecryptableRecord, unknownBlobColumn, listingDoesNotMatchRecords };
[[nodiscard]] QString captureSweepSkipReasonName(CapturePartitionSweepSkipReason reason);

struct CapturePartitionSweepNotDue {
  QDateTime nextDueAt;
};
struct CapturePartitionSweepAlreadyRunning {};
struct CapturePartitionSweepSkipped {
  CapturePartitionSweepSkipReason reason = CapturePartitionSweepSkipReason::keyNotHeld;
  std::int64_t recordsRead = 0;
};
struct CapturePartitionSweepDone {
  QStringList deletedBlobIds;  // in deletion order
  std::int64_t recordsRead = 0;
  std::int64_t referencedBlobs = 0;
};
using CapturePartitionSweepOutcome = std::variant<CapturePartitionSweepNotDue, CapturePartitionSweepAlreadyRunning,
                                                  CapturePartitionSweepSkipped, CapturePartitionSweepDone>;
// The log form, e.g. "CapturePartitionSweepDone(deleted 2, read 10 records,
// 3 referenced blobs)".
[[nodiscard]] QString captureSweepOutcomeText(const CapturePartitionSweepOutcome& outcome);

// What one run of records told: how many were looked at, the first reason
// to skip (the count then includes the record that gave it), the "blob_id"
// values and every mention. Pure; any thread.
struct CaptureRecordScan {
  std::int64_t records = 0;
  std::optional<CapturePartitionSweepSkipReason> skip;
  QSet<QString> referenced;
  QSet<QString> mentions;
};
// Adds the row's mentions: a text of at most 256 characters itself, every
// non-overlapping run of 32 lowercase hex digits of any text, map keys and
// values, list elements.
void collectCaptureMentions(const OrderedJson& value, QSet<QString>& mentions);
// Opens each record under the key of its version (`keys`, every version
// present) and scans its row into `scan`, stopping at the first skip.
void scanCaptureRecords(const Sodium& sodium, const std::vector<PartitionRecord>& records, std::size_t from,
                        std::size_t to, const std::map<std::int64_t, std::shared_ptr<const SecretBytes>>& keys,
                        const QString& userUid, const QString& documentUid, const QString& partitionId,
                        CaptureRecordScan& scan);

class PartitionBlobGarbageCollector {
 public:
  PartitionBlobGarbageCollector(std::shared_ptr<PartitionBlobStorageTransport> blobs, std::shared_ptr<Clock> clock);

  // Deletes the listed blobs outside `referenced` whose chunk 0 exists and
  // is at least 24 h old on the clock, one after the other; the deleted ids
  // in order. A failure ends it; what was deleted before stays deleted.
  [[nodiscard]] QFuture<QStringList> sweepPartition(const QString& documentUid, const QSet<QString>& referenced,
                                                    const QString& userUid, const QString& partitionId) const;

 private:
  std::shared_ptr<PartitionBlobStorageTransport> blobs_;
  std::shared_ptr<Clock> clock_;
};

// A version's partition key, null when not held.
using CapturePartitionKeyLookup = std::function<QFuture<std::shared_ptr<const SecretBytes>>(std::int64_t version)>;

class CapturePartitionBlobSweeper {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<const PartitionRecordsTransport> records;
    std::shared_ptr<PartitionBlobStorageTransport> blobs;
    std::shared_ptr<const CaptureSweepLedger> ledger;
    std::shared_ptr<CaptureSweepsInFlight> inFlight;
    std::shared_ptr<Clock> clock;
    int pageSize = kCaptureSweepPageSize;
  };
  // Throws ArgumentError for a missing part.
  explicit CapturePartitionBlobSweeper(Parts parts);

  // The settings ledger over `db`, pages of 200 and the system clock.
  [[nodiscard]] static CapturePartitionBlobSweeper forDocument(std::shared_ptr<PartitionBlobStorageTransport> blobs,
                                                               std::shared_ptr<AppDatabase> db,
                                                               std::shared_ptr<const PartitionRecordsTransport> records,
                                                               std::shared_ptr<const Sodium> sodium,
                                                               std::shared_ptr<CaptureSweepsInFlight> inFlight);

  // Storage, ledger and transport failures fail the future.
  [[nodiscard]] QFuture<CapturePartitionSweepOutcome> sweepIfDue(const QString& documentUid,
                                                                 CapturePartitionKeyLookup keyFor,
                                                                 const QString& userUid,
                                                                 const QString& partitionId) const;
  // Never fails: a sweep that deleted something and every failure write
  // one log line.
  [[nodiscard]] QFuture<void> sweepIfDueQuietly(const QString& documentUid, CapturePartitionKeyLookup keyFor,
                                                const QString& userUid, const QString& partitionId) const;

 private:
  std::shared_ptr<const Parts> parts_;
};

}  // namespace pv
