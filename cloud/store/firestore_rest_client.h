// The one client of the cloud document store's REST interface (version 1):
// every call fetches the signed-in user's ID token, sends one request with
// it as bearer credential and reads the reply into a FirestoreResult. The
// token fetch and each exchange are bounded by 15 s of the client's clock;
// a reply body past kReplyLimit is refused. Nothing is retried, nothing is
// kept between calls. Failures named by the store or the transport come as
// FirestoreFailure values; a future fails only with an ArgumentError for a
// call that cannot be sent (a malformed path, a value without a wire form:
// nothing is fetched or sent then) or with an error none of them names.
// No token reaches a log or a failure text.
//
// Copies share one immutable client. Make and call it on the UI thread; its
// futures finish there, from its event loop. Calls in flight keep what they
// need, so a client may go while they run.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/store/firestore_replies.h"
#include "cloud/store/firestore_writes.h"

namespace pv {

class Clock;

// The signed-in user's ID token, none when nobody is signed in.
using IdTokenGetter = std::function<QFuture<std::optional<QString>>()>;

// Where the store answers and for which cloud project. The origin must be
// https; `allowLoopbackHttp` also admits http://127.0.0.1 (tests and
// development builds, never release builds).
struct RestFirestoreAccess {
  QUrl origin;
  QString projectId;
  bool allowLoopbackHttp = false;
  friend bool operator==(const RestFirestoreAccess&, const RestFirestoreAccess&) = default;
};

// The named arguments of runQuery.
struct FirestoreQuery {
  std::vector<FirestoreFilter> where = {};
  std::vector<FirestoreOrderBy> orderBy = {};
  // Starts strictly after these values of the orderings.
  std::optional<std::vector<FirestoreCursorValue>> startAfter = std::nullopt;
  std::optional<qint64> limit = std::nullopt;
};

class FirestoreRestClient {
 public:
  static constexpr std::chrono::seconds kTimeLimit{15};
  // Far above a page of records or a batch read.
  static constexpr qint64 kReplyLimit = 32LL * 1024 * 1024;

  // Throws ArgumentError for an origin that is neither https nor an allowed
  // loopback one. Without a clock the client keeps a system clock.
  FirestoreRestClient(const RestFirestoreAccess& access, IdTokenGetter token, std::shared_ptr<Clock> clock = nullptr);

  [[nodiscard]] const QString& projectId() const noexcept;
  // "projects/<project>/databases/(default)/documents".
  [[nodiscard]] const QString& databaseRoot() const noexcept;
  [[nodiscard]] QUrl documentsAddress() const;
  [[nodiscard]] QUrl commitAddress() const;

  // None when the document does not exist.
  [[nodiscard]] QFuture<FirestoreResult<std::optional<FirestoreDocument>>> getDocument(const QString& path) const;
  // The documents of the collection directly under `parentPath` (empty: the
  // root), in reply order.
  [[nodiscard]] QFuture<FirestoreResult<std::vector<FirestoreQueryDocument>>> runQuery(
      const QString& collectionId, const QString& parentPath, const FirestoreQuery& query = {}) const;
  // All the writes or none.
  [[nodiscard]] QFuture<FirestoreResult<FirestoreDone>> commit(
      const std::vector<FirestoreWrite>& writes, const std::optional<QString>& transaction = std::nullopt) const;
  // A read-write transaction's id.
  [[nodiscard]] QFuture<FirestoreResult<QString>> beginTransaction() const;
  // Every path, with its document or none.
  [[nodiscard]] QFuture<FirestoreResult<FirestoreDocumentMap>> batchGetInTransaction(const QString& transaction,
                                                                                     const QStringList& paths) const;
  [[nodiscard]] QFuture<FirestoreResult<FirestoreDone>> rollback(const QString& transaction) const;

  // The structured query that runQuery sends. Throws ArgumentError for a
  // value without a wire form.
  [[nodiscard]] static OrderedJson structuredQuery(const QString& databaseRoot, const QString& collectionId,
                                                   const FirestoreQuery& query);

 private:
  struct Shared;
  struct Request;
  template <class T>
  QFuture<FirestoreResult<T>> send(const std::function<Request()>& build,
                                   std::function<FirestoreResult<T>(int, const QByteArray&)> read) const;

  std::shared_ptr<const Shared> shared_;
};

}  // namespace pv
