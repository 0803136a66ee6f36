#include "cloud/blobs/blob_transfer.h"

#include <QCoreApplication>
#include <QPromise>

#include <exception>
#include <utility>

#include "cloud/blobs/storage_bounds.h"
#include "core/clock.h"
#include "core/crypto/secret_bytes.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

constexpr qsizetype kChunkBytes = static_cast<qsizetype>(kBlobChunkPlaintextBytes);

// A finished future's failure, with a cancellation told as one too.
template <class T>
std::exception_ptr failureOrCancel(const QFuture<T>& ended, const char* what) {
  if (std::exception_ptr failure = failureOf(ended)) return failure;
  if (!holdsValue(ended)) return std::make_exception_ptr(Error(std::string(what) + " was cancelled"));
  return nullptr;
}

template <class T, class Action>
void whenDone(QFuture<T> future, Action action) {
  whenFinished(std::move(future), std::move(action));
}

class PiecesOf final : public BytePieceSource {
 public:
  explicit PiecesOf(std::vector<QByteArray> pieces) : pieces_(std::move(pieces)) {}
  QFuture<std::optional<QByteArray>> next() override {
    if (at_ >= pieces_.size()) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return QtFuture::makeReadyFuture(std::optional<QByteArray>(std::move(pieces_[at_++])));
  }

 private:
  std::vector<QByteArray> pieces_;
  std::size_t at_ = 0;
};

class Rechunked final : public BytePieceSource {
 public:
  explicit Rechunked(std::unique_ptr<BytePieceSource> input) : state_(std::make_shared<State>()) {
    state_->input = std::move(input);
  }
  ~Rechunked() override { state_->input.reset(); }
  Rechunked(const Rechunked&) = delete;
  Rechunked& operator=(const Rechunked&) = delete;

  QFuture<std::optional<QByteArray>> next() override {
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    QFuture<std::optional<QByteArray>> future = promise->future();
    pump(state_, promise);
    return future;
  }

 private:
  struct State {
    std::unique_ptr<BytePieceSource> input;
    // Bytes before `start` are spent; dropped before the next append, when
    // fewer than a piece remain, so no removal is quadratic.
    QByteArray buffer;
    qsizetype start = 0;
    bool ended = false;
  };
  using Promise = std::shared_ptr<QPromise<std::optional<QByteArray>>>;

  static void give(const Promise& promise, std::optional<QByteArray> value) {
    promise->addResult(std::move(value));
    promise->finish();
  }

  // Takes one finished piece; false when the promise was settled instead.
  static bool take(State& state, const Promise& promise, const QFuture<std::optional<QByteArray>>& ended) {
    if (const std::exception_ptr failure = failureOrCancel(ended, "the content stream")) {
      state.input.reset();
      promise->setException(failure);
      promise->finish();
      return false;
    }
    const std::optional<QByteArray>& piece = ended.result();
    if (!piece) {
      state.ended = true;
      state.input.reset();
      return true;
    }
    if (state.start > 0) {
      state.buffer.remove(0, state.start);
      state.start = 0;
    }
    if (state.buffer.isEmpty()) {
      state.buffer = *piece;
    } else {
      state.buffer.append(*piece);
    }
    return true;
  }

  static void pump(const std::shared_ptr<State>& state, const Promise& promise) {
    for (;;) {
      const qsizetype held = state->buffer.size() - state->start;
      if (held >= kChunkBytes) {
        if (state->start == 0 && held == kChunkBytes) {
          give(promise, std::exchange(state->buffer, QByteArray()));
        } else {
          give(promise, state->buffer.mid(state->start, kChunkBytes));
          state->start += kChunkBytes;
        }
        return;
      }
      if (state->ended) {
        if (held == 0) {
          give(promise, std::nullopt);
        } else {
          QByteArray rest = state->start == 0 ? std::exchange(state->buffer, QByteArray())
                                              : state->buffer.mid(state->start);
          state->buffer.clear();
          state->start = 0;
          give(promise, std::move(rest));
        }
        return;
      }
      if (!state->input) {
        promise->setException(std::make_exception_ptr(Error("the content stream was cancelled")));
        promise->finish();
        return;
      }
      QFuture<std::optional<QByteArray>> piece;
      try {
        piece = state->input->next();
      } catch (...) {
        state->input.reset();
        promise->setException(std::current_exception());
        promise->finish();
        return;
      }
      if (!piece.isFinished()) {
        std::weak_ptr<State> weak = state;
        whenDone(piece, [weak, promise](const QFuture<std::optional<QByteArray>>& ended) {
          const std::shared_ptr<State> alive = weak.lock();
          if (!alive || !alive->input) {
            promise->setException(std::make_exception_ptr(Error("the content stream was cancelled")));
            promise->finish();
            return;
          }
          if (take(*alive, promise, ended)) pump(alive, promise);
        });
        return;
      }
      if (!take(*state, promise, piece)) return;
    }
  }

  std::shared_ptr<State> state_;
};

// Deletes the listed chunks best effort; nothing is called for none.
QFuture<void> discardChunks(const std::shared_ptr<BlobStorageTransport>& transport, Clock& clock,
                            const QString& blobId, const QString& documentUid, std::vector<std::uint64_t> indices,
                            const QString& userUid) {
  if (indices.empty()) return QtFuture::makeReadyFuture();
  return bestEffortCleanup(clock, [transport, blobId, documentUid, indices = std::move(indices), userUid] {
    return transport->deleteChunks(blobId, documentUid, indices, userUid);
  });
}

struct UploadRun {
  const Sodium* sodium = nullptr;
  std::shared_ptr<BlobStorageTransport> transport;
  std::shared_ptr<Clock> clock;
  QString blobId, contentType, documentUid, ownerUid, userUid;
  SecretBytes wrappingKey;
  SecretBytes contentKey;
  QByteArray baseNonce;
  std::unique_ptr<BytePieceSource> pieces;
  std::vector<std::uint64_t> uploaded;  // in upload order
  std::int64_t total = 0;
  std::int64_t read = 0;
  std::uint64_t index = 0;
  QPromise<BlobRef> promise;

  // Stops reading, frees the keys, deletes what was stored, then fails.
  static void fail(const std::shared_ptr<UploadRun>& run, std::exception_ptr failure) {
    run->pieces.reset();
    run->contentKey = SecretBytes();
    run->wrappingKey = SecretBytes();
    std::vector<std::uint64_t> highestFirst(run->uploaded.rbegin(), run->uploaded.rend());
    const QFuture<void> cleanup = discardChunks(run->transport, *run->clock, run->blobId, run->documentUid,
                                                std::move(highestFirst), run->userUid);
    whenDone(cleanup, [run, failure](const QFuture<void>&) {
      run->promise.setException(failure);
      run->promise.finish();
    });
  }

  static void finish(const std::shared_ptr<UploadRun>& run) {
    run->pieces.reset();
    if (run->read != run->total) {
      fail(run, std::make_exception_ptr(StateError("uploadBlob: stream yielded " + std::to_string(run->read) +
                                                   " bytes, declared totalContentLength was " +
                                                   std::to_string(run->total))));
      return;
    }
    try {
      const WrappedBlobContentKey wrapped =
          wrapBlobContentKey(*run->sodium, run->contentKey, run->blobId, static_cast<std::uint64_t>(run->total),
                             run->wrappingKey, run->documentUid, run->ownerUid);
      run->promise.addResult(blobRefFromWrappedContentKey(wrapped, run->baseNonce, run->contentType));
    } catch (...) {
      run->promise.setException(std::current_exception());
    }
    run->contentKey = SecretBytes();
    run->wrappingKey = SecretBytes();
    run->promise.finish();
  }

  static void step(const std::shared_ptr<UploadRun>& run) {
    QFuture<std::optional<QByteArray>> piece;
    try {
      piece = run->pieces->next();
    } catch (...) {
      fail(run, std::current_exception());
      return;
    }
    whenDone(piece, [run](const QFuture<std::optional<QByteArray>>& ended) {
      if (const std::exception_ptr failure = failureOrCancel(ended, "the content stream")) {
        fail(run, failure);
        return;
      }
      const std::optional<QByteArray>& plaintext = ended.result();
      if (!plaintext) {
        finish(run);
        return;
      }
      run->read += plaintext->size();
      const bool last = run->read >= run->total;
      const std::uint64_t chunk = run->index;
      QFuture<void> upload;
      try {
        QByteArray object =
            sealBlobChunk(*run->sodium, run->contentKey, run->blobId, run->baseNonce, chunk, last, *plaintext);
        upload = run->transport->uploadChunk(run->blobId, object, chunk, run->documentUid, run->userUid);
      } catch (...) {
        fail(run, std::current_exception());
        return;
      }
      whenDone(upload, [run, chunk](const QFuture<void>& stored) {
        if (const std::exception_ptr failure = failureOrCancel(stored, "the chunk upload")) {
          fail(run, failure);
          return;
        }
        run->uploaded.push_back(chunk);
        run->index = chunk + 1;
        step(run);
      });
    });
  }
};

struct DownloadRun {
  const Sodium* sodium = nullptr;
  std::shared_ptr<BlobStorageTransport> transport;
  QString documentUid, userUid;
  BlobRef ref;
  SecretBytes contentKey;
  std::uint64_t count = 0;
  std::uint64_t index = 0;
  QByteArray plaintext;
  QPromise<BlobDownloadResult> promise;

  static void end(const std::shared_ptr<DownloadRun>& run, BlobDownloadResult result) {
    run->contentKey = SecretBytes();
    run->plaintext = QByteArray();
    run->promise.addResult(std::move(result));
    run->promise.finish();
  }
  static void failWith(const std::shared_ptr<DownloadRun>& run, const QString& reason) {
    end(run, BlobDownloadFailed{reason});
  }
  static void fault(const std::shared_ptr<DownloadRun>& run, std::exception_ptr failure) {
    run->contentKey = SecretBytes();
    run->plaintext = QByteArray();
    run->promise.setException(failure);
    run->promise.finish();
  }

  static void step(const std::shared_ptr<DownloadRun>& run) {
    if (run->index == run->count) {
      if (run->plaintext.size() != run->ref.contentLength) {
        failWith(run, QStringLiteral("decrypted %1 bytes, expected %2").arg(run->plaintext.size()).arg(run->ref.contentLength));
        return;
      }
      end(run, BlobDownloaded{std::exchange(run->plaintext, QByteArray())});
      return;
    }
    QFuture<std::optional<QByteArray>> object;
    try {
      object = run->transport->downloadChunk(run->ref.blobId, run->index, run->documentUid, run->userUid);
    } catch (...) {
      fault(run, std::current_exception());
      return;
    }
    whenDone(object, [run](const QFuture<std::optional<QByteArray>>& ended) {
      if (const std::exception_ptr failure = failureOrCancel(ended, "the chunk download")) {
        fault(run, failure);
        return;
      }
      const std::uint64_t i = run->index;
      std::optional<QByteArray> bytes = ended.result();
      if (!bytes) {
        failWith(run, QStringLiteral("missing chunk %1 of %2 for blob %3").arg(i).arg(run->count).arg(run->ref.blobId));
        return;
      }
      std::optional<BlobChunk> chunk = decodeBlobChunkWire(std::move(*bytes), deriveChunkNonce(run->ref.baseNonce, i));
      if (!chunk) {
        failWith(run, QStringLiteral("malformed chunk %1 wire bytes").arg(i));
        return;
      }
      BlobChunkDecodeResult decoded =
          decryptBlobChunk(*run->sodium, run->contentKey, run->ref.blobId, std::move(*chunk), i, i + 1 == run->count);
      if (auto* quarantined = std::get_if<BlobChunkQuarantined>(&decoded)) {
        failWith(run, QStringLiteral("chunk %1: %2").arg(i).arg(quarantined->reason));
        return;
      }
      run->plaintext.append(std::get<BlobChunkDecoded>(decoded).plaintext);
      if (run->plaintext.size() > run->ref.contentLength) {
        failWith(run, QStringLiteral("decrypted %1 bytes, expected %2").arg(run->plaintext.size()).arg(run->ref.contentLength));
        return;
      }
      run->index = i + 1;
      step(run);
    });
  }
};

}  // namespace

std::unique_ptr<BytePieceSource> bytePiecesOf(std::vector<QByteArray> pieces) {
  return std::make_unique<PiecesOf>(std::move(pieces));
}

std::unique_ptr<BytePieceSource> rechunk(std::unique_ptr<BytePieceSource> input) {
  return std::make_unique<Rechunked>(std::move(input));
}

std::optional<BlobChunk> decodeBlobChunkWire(QByteArray object, const QByteArray& nonce) {
  if (object.size() < 2) return std::nullopt;
  BlobChunk chunk;
  chunk.version = (static_cast<unsigned char>(object[0]) << 8) | static_cast<unsigned char>(object[1]);
  chunk.nonce = nonce;
  object.remove(0, 2);
  chunk.ciphertext = std::move(object);
  return chunk;
}

QFuture<void> bestEffortCleanup(Clock& clock, const std::function<QFuture<void>()>& action,
                                std::chrono::milliseconds bound) {
  const QFuture<void> bounded = boundedStorageCall<void>(clock, action, bound);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  whenFinished(bounded, [promise](const QFuture<void>&) { promise->finish(); });
  return result;
}

BlobRef blobRefFromWrappedContentKey(const WrappedBlobContentKey& wrapped, const QByteArray& baseNonce,
                                     const QString& contentType) {
  return BlobRef{wrapped.blobId,     static_cast<qint64>(wrapped.contentLength), contentType, wrapped.v,
                 wrapped.nonce,      wrapped.ciphertext,                          baseNonce};
}

WrappedBlobContentKey wrappedContentKeyOf(const BlobRef& ref) {
  return WrappedBlobContentKey{ref.wrapVersion, ref.blobId, static_cast<std::uint64_t>(ref.contentLength),
                               ref.wrapNonce, ref.wrappedKey};
}

BlobTransferService::BlobTransferService(const Sodium& sodium, std::shared_ptr<BlobStorageTransport> transport,
                                         std::shared_ptr<Clock> clock)
    : sodium_(&sodium), transport_(std::move(transport)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {
  if (!transport_) throw ArgumentError("transport", "must be given");
}

QFuture<BlobRef> BlobTransferService::uploadBlob(const QString& blobId, const QString& contentType,
                                                 const SecretBytes& wrappingKey, const QString& documentUid,
                                                 const QString& ownerUid, std::unique_ptr<BytePieceSource> content,
                                                 std::int64_t totalContentLength, const QString& userUid) const {
  if (totalContentLength < 0) {
    return QtFuture::makeExceptionalFuture<BlobRef>(
        std::make_exception_ptr(ArgumentError("totalContentLength", "must not be negative")));
  }
  if (!content) {
    return QtFuture::makeExceptionalFuture<BlobRef>(std::make_exception_ptr(ArgumentError("content", "must be given")));
  }
  auto run = std::make_shared<UploadRun>();
  try {
    run->sodium = sodium_;
    run->transport = transport_;
    run->clock = clock_;
    run->blobId = blobId;
    run->contentType = contentType;
    run->documentUid = documentUid;
    run->ownerUid = ownerUid;
    run->userUid = userUid;
    run->wrappingKey = SecretBytes::copyOf(wrappingKey.view());
    run->contentKey = mintBlobContentKey(*sodium_);
    run->baseNonce = mintBlobBaseNonce(*sodium_);
    run->pieces = rechunk(std::move(content));
    run->total = totalContentLength;
  } catch (...) {
    return QtFuture::makeExceptionalFuture<BlobRef>(std::current_exception());
  }
  run->promise.start();
  QFuture<BlobRef> result = run->promise.future();
  UploadRun::step(run);
  return result;
}

QFuture<BlobDownloadResult> BlobTransferService::downloadBlob(const SecretBytes& wrappingKey,
                                                              const QString& documentUid, const QString& ownerUid,
                                                              const BlobRef& ref, const QString& userUid) const {
  const auto failed = [](const QString& reason) {
    return QtFuture::makeReadyFuture(BlobDownloadResult(BlobDownloadFailed{reason}));
  };
  if (ref.contentLength < 0) return failed(QStringLiteral("key unwrap failed: negative content length"));
  UnwrapBlobContentKeyResult unwrapped =
      unwrapBlobContentKey(*sodium_, wrappingKey, documentUid, ownerUid, wrappedContentKeyOf(ref));
  if (const auto* quarantined = std::get_if<BlobContentKeyQuarantined>(&unwrapped)) {
    return failed(QStringLiteral("key unwrap failed: ") + quarantined->reason);
  }
  if (ref.baseNonce.size() != 24) return failed(QStringLiteral("malformed base nonce"));
  auto run = std::make_shared<DownloadRun>();
  run->sodium = sodium_;
  run->transport = transport_;
  run->documentUid = documentUid;
  run->userUid = userUid;
  run->ref = ref;
  run->contentKey = std::move(std::get<BlobContentKeyUnwrapped>(unwrapped).key);
  run->count = blobChunkCount(static_cast<std::uint64_t>(ref.contentLength));
  run->promise.start();
  QFuture<BlobDownloadResult> result = run->promise.future();
  if (run->count == 0) {
    DownloadRun::end(run, BlobDownloaded{});
  } else {
    DownloadRun::step(run);
  }
  return result;
}

QFuture<void> BlobTransferService::discardBlob(const QString& blobId, std::int64_t contentLength,
                                               const QString& documentUid, const QString& userUid) const {
  if (contentLength <= 0) return QtFuture::makeReadyFuture();
  std::vector<std::uint64_t> indices;
  for (std::uint64_t i = blobChunkCount(static_cast<std::uint64_t>(contentLength)); i > 0; --i) indices.push_back(i - 1);
  return discardChunks(transport_, *clock_, blobId, documentUid, std::move(indices), userUid);
}

}  // namespace pv
