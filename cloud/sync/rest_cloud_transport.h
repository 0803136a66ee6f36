// The record transport over the cloud store's REST client. A write is one
// commit of the records' set writes, then the head marker's own commit
// ("writerDeviceId", "atMillis" the store's time), bounded by 8 s of the
// clock: a head write that fails or takes longer is logged and the write
// still succeeds. The reads are one query of at most 500 records each. A
// network failure of any call raises CloudUnreachable; a refused record
// commit SyncWriteRefused; any other failure a StateError naming the
// operation and the failure's kind. The polling transport watches with one
// query of limit 1 at once and then every 60 s.
//
// Make and call on the UI thread; futures finish there. Calls in flight
// keep what they need, so a transport may go while they run.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "cloud/store/firestore_rest_client.h"
#include "cloud/sync/cloud_change_watcher.h"

namespace pv {

class Clock;

// This device's id for the user; none or empty when there is none.
using WriterIdGetter = std::function<QFuture<std::optional<QString>>(const QString& userUid)>;

// Everything but the watch, which the polling transport adds.
class RestCloudTransport : public CloudChangeWatcher {
 public:
  static constexpr std::chrono::seconds kHeadTimeLimit{8};

  // The clock bounds the head write.
  RestCloudTransport(FirestoreRestClient client, WriterIdGetter writerId, std::shared_ptr<Clock> clock);

  [[nodiscard]] QFuture<void> writeRecords(const QString& userUid, const QString& documentUid,
                                           const std::vector<RecordToWrite>& records) const override;
  [[nodiscard]] QFuture<std::vector<SyncRecordContainer>> fetchRecordsUpdatedAfter(
      const QString& userUid, const QString& documentUid, const QString& afterRecordUid, std::int64_t afterMicros,
      int pageSize = kPageSize) const override;
  [[nodiscard]] QFuture<std::vector<SyncRecordContainer>> fetchRecordsInOverlapWindow(
      const QString& userUid, const QString& documentUid, const QString& afterRecordUid,
      std::optional<std::int64_t> afterMicros, std::int64_t ceilingMicros, std::int64_t floorMicros,
      int pageSize = kPageSize) const override;
  [[nodiscard]] QFuture<std::optional<std::int64_t>> fetchHighestServerMicros(
      const QString& userUid, const QString& documentUid) const override;
 protected:
  [[nodiscard]] const FirestoreRestClient& client() const noexcept { return client_; }
  [[nodiscard]] const std::shared_ptr<Clock>& clock() const noexcept { return clock_; }

 private:
  FirestoreRestClient client_;
  WriterIdGetter writerId_;
  std::shared_ptr<Clock> clock_;
};

// When the next poll of a watch runs: after `interval` on `clock`.
struct PollingPolicy {
  static constexpr std::chrono::seconds kInterval{60};
  std::chrono::milliseconds interval = kInterval;
  std::shared_ptr<Clock> clock;
};

class PollingRestCloudTransport final : public RestCloudTransport {
 public:
  // The policy's clock also bounds the head write.
  PollingRestCloudTransport(FirestoreRestClient client, WriterIdGetter writerId, PollingPolicy policy);

  // Polls at once on listen, then `interval` after each poll; tells a token
  // when it differs from the last one told. A failed poll ends the stream
  // with its error (CloudUnreachable for a network failure, else a
  // StateError); cancelling stops polling, and a poll in flight then tells
  // nothing.
  [[nodiscard]] ChangeTokenStream watchRecordsAfter(const QString& userUid, const QString& documentUid,
                                                    const QString& afterRecordUid,
                                                    std::int64_t afterMicros) const override;

 private:
  PollingPolicy policy_;
};

// The record transport of the sync service: the polling REST transport over
// a client for the access, with the 60 s policy on `clock`. There is no
// native client on this platform, so it is the only choice.
[[nodiscard]] std::shared_ptr<CloudChangeWatcher> syncTransportFor(const RestFirestoreAccess& access,
                                                                   IdTokenGetter token, WriterIdGetter writerId,
                                                                   std::shared_ptr<Clock> clock);

}  // namespace pv
