// The operation-labelled layer over the REST client that the cloud
// transports call: each operation takes the calling operation's label
// ("RestPartitionRecordsTransport.fetchRecent") and fails with a
// RestTransportFailure of that label where the client gives a failure.
// Keeps nothing between calls; UI thread, as the client.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

#include "cloud/store/firestore_rest_client.h"
#include "core/error.h"

namespace pv {

// "RestTransportFailure(<label>, FirestoreFailureKind.<kind>): <message>".
class RestTransportFailure : public Error {
 public:
  RestTransportFailure(QString label, FirestoreFailureKind kind, QString message);

  [[nodiscard]] const QString& label() const noexcept { return label_; }
  [[nodiscard]] FirestoreFailureKind kind() const noexcept { return kind_; }
  [[nodiscard]] const QString& message() const noexcept { return message_; }

 private:
  QString label_;
  FirestoreFailureKind kind_;
  QString message_;
};

// The named arguments of RestOps::query.
struct RestQuery {
  std::vector<FirestoreOrderBy> orderBy = {};
  std::optional<std::vector<FirestoreCursorValue>> startAfter = std::nullopt;
  std::optional<qint64> limit = std::nullopt;
};

class RestOps {
 public:
  explicit RestOps(FirestoreRestClient client) : client_(std::move(client)) {}

  [[nodiscard]] const FirestoreRestClient& client() const noexcept { return client_; }

  // The document's fields, none when it does not exist.
  [[nodiscard]] QFuture<std::optional<FirestoreFields>> get(const QString& label, const QString& path) const;
  // runQuery without filters.
  [[nodiscard]] QFuture<std::vector<FirestoreQueryDocument>> query(const QString& label, const QString& collectionId,
                                                                   const QString& parentPath,
                                                                   const RestQuery& options = {}) const;
  // Fails with the failure tryCommit gives.
  [[nodiscard]] QFuture<void> commit(const QString& label, const std::vector<FirestoreWrite>& writes) const;
  // None on success, else the failure (given, not raised).
  [[nodiscard]] QFuture<std::optional<RestTransportFailure>> tryCommit(const QString& label,
                                                                       const std::vector<FirestoreWrite>& writes) const;
  // The document with the greatest value of the field, none in an empty
  // collection.
  [[nodiscard]] QFuture<std::optional<FirestoreQueryDocument>> highest(const QString& label,
                                                                       const QString& collectionId,
                                                                       const QString& parentPath,
                                                                       const QString& fieldPath) const;

 private:
  FirestoreRestClient client_;
};

}  // namespace pv
