// Moves the bytes of one file to and from cloud object storage as an
// encrypted blob: a fresh content key seals the bytes in 1 MiB chunks, each
// chunk stored as an object of its own through a BlobStorageTransport, and
// the content key is wrapped under the document's data key. The BlobRef
// that an upload returns is the only record of the blob.
//
// Everything runs on the UI thread from its event loop; within one call
// exactly one storage request is in flight. The service holds no state
// between calls.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cloud/keys/codec/blob_codec.h"
#include "database/access/transactions/attachments.h"

namespace pv {

class Clock;
class SecretBytes;
class Sodium;

// A pull stream of byte pieces of any sizes: next() gives the next piece,
// none once the stream has ended, or fails with the stream's own error. At
// most one next() is outstanding. Destroying the source cancels it.
class BytePieceSource {
 public:
  virtual ~BytePieceSource() = default;
  [[nodiscard]] virtual QFuture<std::optional<QByteArray>> next() = 0;
};

// The pieces given, one by one (also for tests and benchmarks).
[[nodiscard]] std::unique_ptr<BytePieceSource> bytePiecesOf(std::vector<QByteArray> pieces);

// `input` as arrays of exactly kBlobChunkPlaintextBytes, the last one
// shorter (1 byte to a full chunk); an empty input gives nothing. Holds one
// buffer of at most a chunk plus the incoming piece. Destroying the result
// destroys (cancels) the input.
[[nodiscard]] std::unique_ptr<BytePieceSource> rechunk(std::unique_ptr<BytePieceSource> input);

// A stored chunk object as a chunk to decrypt with `nonce`: none when the
// object is shorter than its 2-byte version. The version is not judged here.
[[nodiscard]] std::optional<BlobChunk> decodeBlobChunkWire(QByteArray object, const QByteArray& nonce);

// Where the chunk objects of document blobs are written, read and deleted.
class BlobStorageTransport {
 public:
  virtual ~BlobStorageTransport() = default;
  // Completes once the object is stored; any failure fails it.
  [[nodiscard]] virtual QFuture<void> uploadChunk(const QString& blobId, const QByteArray& object,
                                                  std::uint64_t chunkIndex, const QString& documentUid,
                                                  const QString& userUid) = 0;
  // The object's bytes, none when no such object exists.
  [[nodiscard]] virtual QFuture<std::optional<QByteArray>> downloadChunk(const QString& blobId,
                                                                         std::uint64_t chunkIndex,
                                                                         const QString& documentUid,
                                                                         const QString& userUid) = 0;
  // Deletes the listed objects one after another in the order given; a
  // missing one counts as deleted. Bounded by kStorageTimeBound as a whole.
  [[nodiscard]] virtual QFuture<void> deleteChunks(const QString& blobId, const QString& documentUid,
                                                   const std::vector<std::uint64_t>& chunkIndices,
                                                   const QString& userUid) = 0;
};

[[nodiscard]] BlobRef blobRefFromWrappedContentKey(const WrappedBlobContentKey& wrapped, const QByteArray& baseNonce,
                                                   const QString& contentType);
[[nodiscard]] WrappedBlobContentKey wrappedContentKeyOf(const BlobRef& ref);

struct BlobDownloaded {
  QByteArray bytes;
};
// For diagnostics only; no caller shows the reason to the user.
struct BlobDownloadFailed {
  QString reason;
};
using BlobDownloadResult = std::variant<BlobDownloaded, BlobDownloadFailed>;

class BlobTransferService {
 public:
  // The service keeps `sodium`, which must outlive every call; the clock
  // bounds the clean-ups (a system clock when none is given).
  BlobTransferService(const Sodium& sodium, std::shared_ptr<BlobStorageTransport> transport,
                      std::shared_ptr<Clock> clock = nullptr);

  // Seals `content` chunk by chunk under a fresh content key and stores the
  // chunks in order, one upload at a time; the reference once the stream
  // has given exactly `totalContentLength` bytes. On any failure the chunks
  // stored so far are deleted (best effort, highest index first) and the
  // first failure passes on; a stream of another length fails with a
  // StateError. `wrappingKey` is read only while the call starts.
  [[nodiscard]] QFuture<BlobRef> uploadBlob(const QString& blobId, const QString& contentType,
                                            const SecretBytes& wrappingKey, const QString& documentUid,
                                            const QString& ownerUid, std::unique_ptr<BytePieceSource> content,
                                            std::int64_t totalContentLength, const QString& userUid) const;
  // The plaintext, or BlobDownloadFailed for a key that does not unwrap, a
  // chunk missing, malformed or not decrypting, or a length other than the
  // reference's; other storage faults fail the future.
  [[nodiscard]] QFuture<BlobDownloadResult> downloadBlob(const SecretBytes& wrappingKey, const QString& documentUid,
                                                         const QString& ownerUid, const BlobRef& ref,
                                                         const QString& userUid) const;
  // Tries to delete every chunk of a blob of that length, highest first;
  // always completes normally.
  [[nodiscard]] QFuture<void> discardBlob(const QString& blobId, std::int64_t contentLength,
                                          const QString& documentUid, const QString& userUid) const;

 private:
  const Sodium* sodium_;
  std::shared_ptr<BlobStorageTransport> transport_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace pv
