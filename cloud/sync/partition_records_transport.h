// The records that capture devices deliver into a capture partition of a
// synchronised document ("sync_docs/<owner>/documents/<document>/
// partitions/<partition>/records"): read whole, page by page in document
// name order (for the blob sweeper, which must see every record or fail),
// the newest 200, and watched for a new newest record. Returned unopened.
// Over the REST client every store failure raises a RestTransportFailure
// of "RestPartitionRecordsTransport.<operation>"; a malformed record fails
// the page or list that holds it.
//
// Make and call on the UI thread; futures and stream handlers finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "cloud/store/firestore_rest_client.h"
#include "cloud/sync/record_documents.h"
#include "cloud/sync/record_streams.h"

namespace pv {

class Clock;

struct PartitionPageHandlers {
  std::function<void(const std::vector<PartitionRecord>& page)> onPage;
  std::function<void(std::exception_ptr error)> onError;
  std::function<void()> onDone;
};

// Non-empty pages that together hold every record of the partition.
using PartitionPageStream = SingleSubscriptionStream<PartitionPageHandlers>;

class PartitionRecordsTransport {
 public:
  // Every read takes pages of this many records, whatever size it is given.
  static constexpr int kPageSize = 200;

  virtual ~PartitionRecordsTransport() = default;

  // Ends after the first page shorter than kPageSize; any failure ends it
  // with that error.
  [[nodiscard]] virtual PartitionPageStream everyRecordPages(const QString& documentUid, const QString& ownerUid,
                                                             int pageSize, const QString& partitionId) const = 0;
  // Newest "serverUpdatedAt" first.
  [[nodiscard]] virtual QFuture<std::vector<PartitionRecord>> fetchRecent(const QString& documentUid,
                                                                          const QString& ownerUid,
                                                                          const QString& partitionId) const = 0;
  // Tokens naming the newest record; only whether two differ has meaning.
  [[nodiscard]] virtual ChangeTokenStream watchForChanges(const QString& documentUid, const QString& ownerUid,
                                                          const QString& partitionId) const = 0;
};

class RestPartitionRecordsTransport final : public PartitionRecordsTransport {
 public:
  static constexpr std::chrono::seconds kPollInterval{15};

  // The watch polls on `clock`.
  RestPartitionRecordsTransport(FirestoreRestClient client, std::shared_ptr<Clock> clock,
                                std::chrono::milliseconds pollInterval = kPollInterval);

  [[nodiscard]] PartitionPageStream everyRecordPages(const QString& documentUid, const QString& ownerUid,
                                                     int pageSize, const QString& partitionId) const override;
  [[nodiscard]] QFuture<std::vector<PartitionRecord>> fetchRecent(const QString& documentUid,
                                                                  const QString& ownerUid,
                                                                  const QString& partitionId) const override;
  // Polls at once, then every interval: the newest record's id, "@" and its
  // "serverUpdatedAt" as text, told when it differs from the last one told.
  // A failed poll ends the stream with its error.
  [[nodiscard]] ChangeTokenStream watchForChanges(const QString& documentUid, const QString& ownerUid,
                                                  const QString& partitionId) const override;

 private:
  FirestoreRestClient client_;
  std::shared_ptr<Clock> clock_;
  std::chrono::milliseconds pollInterval_;
};

// "sync_docs/<owner>/documents/<document>/partitions/<partition>".
[[nodiscard]] QString partitionPath(const QString& ownerUid, const QString& documentUid, const QString& partitionId);

// The REST transport over a client for the access, polling every 15 s on
// `clock`; there is no native client on this platform.
[[nodiscard]] std::shared_ptr<PartitionRecordsTransport> partitionRecordsTransportFor(const RestFirestoreAccess& access,
                                                                                      IdTokenGetter token,
                                                                                      std::shared_ptr<Clock> clock);

}  // namespace pv
