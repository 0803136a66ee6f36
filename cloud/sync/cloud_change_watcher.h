// The one way the sync engine reaches the encrypted records of a
// synchronised document in the cloud: write a batch of records (then bump
// the document's head marker), read pages after a cursor or of an overlap
// window, read the newest server time, and watch for the first record
// after a cursor. The records are stored and returned sealed.
//
// Cloud layout of one document of one user: its records at
// documentPath + "/records/<recordUid>", its head marker at
// documentPath + "/meta/head". Records are ordered by ("serverUpdatedAt",
// "recordUid"), both ascending: the pull's cursor. Times are microseconds
// since the Unix epoch.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "cloud/keys/codec/record_to_write.h"
#include "cloud/sync/record_streams.h"
#include "core/error.h"

namespace pv {

// The store's rules refused a record write.
class SyncWriteRefused : public Error {
 public:
  SyncWriteRefused() : Error("SyncWriteRefused: sync write refused") {}
  [[nodiscard]] QString message() const { return QStringLiteral("sync write refused"); }
};

// The cloud store could not be reached.
class CloudUnreachable : public Error {
 public:
  CloudUnreachable() : Error("CloudUnreachable") {}
};

// "sync_docs/<user>/documents/<document>".
[[nodiscard]] QString documentPath(const QString& userUid, const QString& documentUid);

class CloudChangeWatcher {
 public:
  // Every read returns pages of at most this many records, whatever page
  // size it is given.
  static constexpr int kPageSize = 500;

  virtual ~CloudChangeWatcher() = default;

  // One write of all the records, or none; raises SyncWriteRefused,
  // CloudUnreachable or another error. An empty list writes nothing.
  [[nodiscard]] virtual QFuture<void> writeRecords(const QString& userUid, const QString& documentUid,
                                                   const std::vector<RecordToWrite>& records) const = 0;
  // Ascending, strictly after (afterMicros, afterRecordUid).
  [[nodiscard]] virtual QFuture<std::vector<SyncRecordContainer>> fetchRecordsUpdatedAfter(
      const QString& userUid, const QString& documentUid, const QString& afterRecordUid, std::int64_t afterMicros,
      int pageSize = kPageSize) const = 0;
  // Ascending, server time in [floorMicros, ceilingMicros], strictly after
  // the cursor when an after-time is given.
  [[nodiscard]] virtual QFuture<std::vector<SyncRecordContainer>> fetchRecordsInOverlapWindow(
      const QString& userUid, const QString& documentUid, const QString& afterRecordUid,
      std::optional<std::int64_t> afterMicros, std::int64_t ceilingMicros, std::int64_t floorMicros,
      int pageSize = kPageSize) const = 0;
  // None when no record holds a server time.
  [[nodiscard]] virtual QFuture<std::optional<std::int64_t>> fetchHighestServerMicros(
      const QString& userUid, const QString& documentUid) const = 0;
  // Tokens "<recordUid>@<server micros>" of the first record after the
  // cursor, each when it differs from the last one told.
  [[nodiscard]] virtual ChangeTokenStream watchRecordsAfter(const QString& userUid, const QString& documentUid,
                                                            const QString& afterRecordUid,
                                                            std::int64_t afterMicros) const = 0;
};

}  // namespace pv
