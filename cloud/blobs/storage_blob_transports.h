// The transports of encrypted blobs over the object storage REST client.
// FirebaseStorageBlobTransport keeps the chunk objects of document blobs:
//   "sync_blobs/<user>/<document>/<blob>/<index>"
// FirebaseStoragePartitionBlobTransport lists, dates and deletes the blobs
// that capture devices write into a capture partition:
//   "sync_partition_blobs/<user>/<document>/<partition>/<blob>/<name>"
// Every uid and id must match kStorageIdPattern; the call is refused with
// an ArgumentError before any request otherwise, since ids come from the
// cloud and are joined into object names. Listing, metadata and deletion
// are bounded by kStorageTimeBound; single chunk transfers by the stall
// bound, which aborts them.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/blobs/blob_transfer.h"
#include "cloud/blobs/storage_bounds.h"

namespace pv {

class Clock;
class StorageRestClient;

inline constexpr const char* kStorageIdPattern = "^[A-Za-z0-9_-]{1,128}$";
// The largest object a chunk download reads: a full chunk object is
// 1,048,594 bytes.
inline constexpr qint64 kChunkDownloadLimit = 1048576 + 4096;

// Throws ArgumentError naming `field` unless `id` matches kStorageIdPattern.
void checkStorageId(const QString& id, const char* field);

// The order in which a blob folder's objects are deleted: names that are
// not whole numbers first, as given, then whole numbers highest first, so
// that chunk 0, which dates the blob, goes last.
[[nodiscard]] QStringList chunkNamesInDeleteOrder(const QStringList& names);

class FirebaseStorageBlobTransport final : public BlobStorageTransport {
 public:
  FirebaseStorageBlobTransport(std::shared_ptr<const StorageRestClient> client, std::shared_ptr<Clock> clock,
                               std::chrono::milliseconds stallBound = kChunkTransferStallBound);

  QFuture<void> uploadChunk(const QString& blobId, const QByteArray& object, std::uint64_t chunkIndex,
                            const QString& documentUid, const QString& userUid) override;
  QFuture<std::optional<QByteArray>> downloadChunk(const QString& blobId, std::uint64_t chunkIndex,
                                                   const QString& documentUid, const QString& userUid) override;
  QFuture<void> deleteChunks(const QString& blobId, const QString& documentUid,
                             const std::vector<std::uint64_t>& chunkIndices, const QString& userUid) override;

 private:
  std::shared_ptr<const StorageRestClient> client_;
  std::shared_ptr<Clock> clock_;
  std::chrono::milliseconds stallBound_;
};

// The blobs of capture partitions, for the partition blob sweeper.
class PartitionBlobStorageTransport {
 public:
  virtual ~PartitionBlobStorageTransport() = default;
  // The folders directly under the partition folder, in listing order.
  [[nodiscard]] virtual QFuture<QStringList> listBlobIds(const QString& documentUid, const QString& userUid,
                                                         const QString& partitionId) = 0;
  // The creation time of the blob's chunk 0, none when it does not exist.
  [[nodiscard]] virtual QFuture<std::optional<QDateTime>> blobCreatedAt(const QString& blobId,
                                                                        const QString& documentUid,
                                                                        const QString& userUid,
                                                                        const QString& partitionId) = 0;
  // Deletes every object directly in the blob folder, chunk 0 last.
  [[nodiscard]] virtual QFuture<void> deleteBlob(const QString& blobId, const QString& documentUid,
                                                 const QString& userUid, const QString& partitionId) = 0;
};

class FirebaseStoragePartitionBlobTransport final : public PartitionBlobStorageTransport {
 public:
  FirebaseStoragePartitionBlobTransport(std::shared_ptr<const StorageRestClient> client, std::shared_ptr<Clock> clock);

  QFuture<QStringList> listBlobIds(const QString& documentUid, const QString& userUid,
                                   const QString& partitionId) override;
  QFuture<std::optional<QDateTime>> blobCreatedAt(const QString& blobId, const QString& documentUid,
                                                  const QString& userUid, const QString& partitionId) override;
  QFuture<void> deleteBlob(const QString& blobId, const QString& documentUid, const QString& userUid,
                           const QString& partitionId) override;

 private:
  std::shared_ptr<const StorageRestClient> client_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace pv
