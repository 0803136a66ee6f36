// The client of the cloud object storage's REST interface (version 0) for
// one bucket: upload by name, media reads with a size cap enforced while
// reading, metadata, prefix-and-delimiter listing in pages, delete. Every
// call fetches the signed-in user's ID token and sends one request with it;
// nothing is retried. Each call is bounded by `callBound` on the client's
// clock, above every bound the transports set; at the bound, or once its
// future is cancelled, the call's exchange is aborted and its connection
// closed, so that no request hangs for good once it was given up.
// Failures: StorageFailure for what storage named (401, 403, 404,
// 5xx, a malformed reply), TimeoutException at the call bound, and the
// exceptions of sendHttp (network/http_exchange.h), ResponseTooLarge among
// them. No token reaches a log or a failure text.
//
// Copies share one immutable client. Make and call it on the UI thread; its
// futures finish there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "cloud/blobs/storage_replies.h"
#include "cloud/store/firestore_rest_client.h"

namespace pv {

class Clock;

// Where storage answers and which bucket. The origin must be https;
// `allowLoopbackHttp` also admits http://127.0.0.1 (tests and development
// builds, never release builds).
struct RestStorageAccess {
  QUrl origin;
  QString bucket;
  bool allowLoopbackHttp = false;
  friend bool operator==(const RestStorageAccess&, const RestStorageAccess&) = default;
};

class StorageRestClient {
 public:
  // Throws ArgumentError for an unusable origin or a bucket that is not a
  // bucket name. Without a clock the client keeps a system clock.
  StorageRestClient(const RestStorageAccess& access, IdTokenGetter token, std::shared_ptr<Clock> clock = nullptr,
                    std::chrono::milliseconds callBound = std::chrono::minutes(10));

  [[nodiscard]] const QString& bucket() const noexcept;

  // Stores `bytes` as the object `name` (no metadata of its own).
  [[nodiscard]] QFuture<void> upload(const QString& name, const QByteArray& bytes) const;
  // The object's bytes, none when it does not exist; a body past `maxBytes`
  // aborts the reply with ResponseTooLarge.
  [[nodiscard]] QFuture<std::optional<QByteArray>> download(const QString& name, qint64 maxBytes) const;
  // None when the object does not exist.
  [[nodiscard]] QFuture<std::optional<StorageObjectMetadata>> metadata(const QString& name) const;
  // One page of the folders and objects directly under `prefix` (delimiter
  // "/"); an empty token asks for the first page.
  [[nodiscard]] QFuture<StorageListPage> list(const QString& prefix, const QString& pageToken = {}) const;
  // False when the object did not exist.
  [[nodiscard]] QFuture<bool> remove(const QString& name) const;

  // Each object name's percent-encoded form, as it stands in a path.
  [[nodiscard]] static QByteArray encodedName(const QString& name);

 private:
  struct Shared;
  struct Request;
  template <class T, class Read>
  QFuture<T> send(Request request, Read read) const;

  std::shared_ptr<const Shared> shared_;
};

}  // namespace pv
