// The object storage readers over what storage hands back, and a download
// assembled from objects the input makes. Byte 0 picks the structure, byte
// 1 its parameter, byte 2 the flags. Listing, metadata and error body: the
// rest is a reply body; each gives its value or a StorageFailure, and an
// error body of a 404 is always "object-not-found". Download: byte 1 gives
// the blob's chunk count (1 to 4) and how much of the last chunk is
// declared; the rest holds the chunk objects, each a 2-byte big-endian
// length and its bytes (a missing one is absent); flag bit i puts the
// genuine chunk i in place of object i. The download ends with the
// plaintext of the declared length or BlobDownloadFailed, never a failure
// or a crash; with every genuine chunk in place it gives the content.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cloud/blobs/blob_transfer.h"
#include "cloud/blobs/storage_replies.h"
#include "core/clock.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/counting_random.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

constexpr std::uint64_t kChunk = pv::kBlobChunkPlaintextBytes;

const pv::Sodium& sodium() {
  static const pv::Sodium instance(std::make_shared<pv::CountingRandom>(), std::make_shared<pv::SodiumPasswordHash>());
  return instance;
}

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "fuzz_blob_storage";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = new QCoreApplication(argc, argv);
  return *instance;
}

const pv::SecretBytes& documentKey() {
  static const pv::SecretBytes key = pv::SecretBytes::copyOf(QByteArray(32, '\x44'));
  return key;
}
const QString kDocument = QStringLiteral("d");
const QString kUser = QStringLiteral("u");

class ObjectsTransport final : public pv::BlobStorageTransport {
 public:
  std::map<std::uint64_t, QByteArray> objects;

  QFuture<void> uploadChunk(const QString&, const QByteArray& object, std::uint64_t index, const QString&,
                            const QString&) override {
    objects[index] = object;
    return QtFuture::makeReadyFuture();
  }
  QFuture<std::optional<QByteArray>> downloadChunk(const QString&, std::uint64_t index, const QString&,
                                                   const QString&) override {
    const auto found = objects.find(index);
    if (found == objects.end()) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return QtFuture::makeReadyFuture(std::optional<QByteArray>(found->second));
  }
  QFuture<void> deleteChunks(const QString&, const QString&, const std::vector<std::uint64_t>&,
                             const QString&) override {
    return QtFuture::makeReadyFuture();
  }
};

template <class T>
T settled(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return future.result();
}

// The genuine blob of `count` chunks and its reference, made once per shape.
struct Genuine {
  QByteArray content;
  pv::BlobRef ref;
  std::map<std::uint64_t, QByteArray> objects;
};

const Genuine& genuine(std::uint8_t shape) {
  static std::map<std::uint8_t, Genuine> made;
  if (const auto found = made.find(shape); found != made.end()) return found->second;
  const std::uint64_t count = 1 + shape % 4;
  const std::uint64_t lastBytes = 1 + (shape / 4) % 64;
  Genuine blob;
  blob.content = QByteArray(static_cast<qsizetype>((count - 1) * kChunk + lastBytes), '\x5a');
  auto transport = std::make_shared<ObjectsTransport>();
  const pv::BlobTransferService service(sodium(), transport, std::make_shared<pv::SystemClock>());
  blob.ref = settled(service.uploadBlob(QStringLiteral("blob"), {}, documentKey(), kDocument, kUser,
                                        pv::bytePiecesOf({blob.content}), blob.content.size(), kUser));
  blob.objects = transport->objects;
  return made.emplace(shape, std::move(blob)).first->second;
}

void download(std::uint8_t shape, std::uint8_t flags, const QByteArray& rest) {
  const Genuine& blob = genuine(shape);
  auto transport = std::make_shared<ObjectsTransport>();
  qsizetype at = 0;
  for (std::uint64_t i = 0; i < 4 && at + 2 <= rest.size(); ++i) {
    const qsizetype length = (static_cast<unsigned char>(rest[at]) << 8) | static_cast<unsigned char>(rest[at + 1]);
    transport->objects[i] = rest.mid(at + 2, length);
    at += 2 + length;
  }
  bool whole = true;
  for (const auto& [index, object] : blob.objects) {
    if (flags & (1U << index)) {
      transport->objects[index] = object;
    } else {
      whole = false;
    }
  }
  const pv::BlobTransferService service(sodium(), transport, std::make_shared<pv::SystemClock>());
  const pv::BlobDownloadResult result =
      settled(service.downloadBlob(documentKey(), kDocument, kUser, blob.ref, kUser));
  if (const auto* downloaded = std::get_if<pv::BlobDownloaded>(&result)) {
    check(downloaded->bytes == blob.content, "a download that is not the content");
  } else {
    check(!whole, "the genuine chunks did not download");
    check(!std::get<pv::BlobDownloadFailed>(result).reason.isEmpty(), "a failed download with no reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)application();
  pv::fuzz::guarded([&] {
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    const QByteArray rest =
        size > 3 ? QByteArray(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3)) : QByteArray();
    switch (at(0) % 4) {
      case 0:
        try {
          const pv::StorageListPage page = pv::readStorageListPage(rest);
          (void)page;
        } catch (const pv::StorageFailure& failure) {
          check(failure.code() == QLatin1String(pv::StorageFailure::kMalformedReply), "a listing failed otherwise");
        }
        break;
      case 1:
        try {
          const pv::StorageObjectMetadata metadata = pv::readStorageMetadata(rest);
          check(metadata.timeCreated.isValid() && metadata.size >= 0, "metadata without a time or with a size < 0");
        } catch (const pv::StorageFailure& failure) {
          check(failure.code() == QLatin1String(pv::StorageFailure::kMalformedReply), "metadata failed otherwise");
        }
        break;
      case 2: {
        const int status = 400 + at(1) % 200;
        const pv::StorageFailure failure = pv::storageFailureOf(status, rest);
        check(failure.status() == status, "an error body that lost its status");
        check(status != 404 || failure.objectNotFound(), "a 404 that is not object-not-found");
        break;
      }
      default:
        download(at(1), at(2), rest);
        break;
    }
  });
  return 0;
}
