// The outcomes of cloud store calls and the readers of the REST replies:
// each reader takes a reply's status and body as they came and gives the
// call's value or its failure. Pure functions; they never throw for what a
// reply holds.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "cloud/store/firestore_values.h"

namespace pv {

enum class FirestoreFailureKind {
  unauthenticated,   // no token could be attached, or 401
  permissionDenied,  // 403: the store's access rules refused the call
  notFound,          // 404 (every call but getDocument)
  aborted,           // 409: a conflict, such as a contended transaction
  network,           // the token fetch or the exchange timed out or failed
  serverError,       // any other status, or a reply of another shape
};

// "FirestoreFailureKind.permissionDenied" and so on.
[[nodiscard]] QString toString(FirestoreFailureKind kind);

struct FirestoreFailure {
  FirestoreFailureKind kind = FirestoreFailureKind::serverError;
  QString message;
  friend bool operator==(const FirestoreFailure&, const FirestoreFailure&) = default;
};

// The value of a call, or its failure.
template <class T>
class FirestoreResult {
 public:
  FirestoreResult(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  FirestoreResult(FirestoreFailure failure) : outcome_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  [[nodiscard]] bool succeeded() const noexcept { return outcome_.index() == 0; }
  // Of a success.
  [[nodiscard]] const T& value() const { return std::get<0>(outcome_); }
  // Of a failure.
  [[nodiscard]] const FirestoreFailure& failure() const { return std::get<1>(outcome_); }
  [[nodiscard]] const FirestoreFailure* failureIf() const noexcept { return std::get_if<1>(&outcome_); }

 private:
  std::variant<T, FirestoreFailure> outcome_;
};

// What commit and rollback give on success.
struct FirestoreDone {
  friend bool operator==(FirestoreDone, FirestoreDone) = default;
};

struct FirestoreDocument {
  FirestoreFields fields;
  friend bool operator==(const FirestoreDocument&, const FirestoreDocument&) = default;
};

struct FirestoreQueryDocument {
  // The full resource name as the store gives it: the database root's
  // name, "/" and the document path.
  QString name;
  FirestoreFields fields;
  friend bool operator==(const FirestoreQueryDocument&, const FirestoreQueryDocument&) = default;
};

// Every requested path, with its document or none.
using FirestoreDocumentMap = std::map<QString, std::optional<FirestoreDocument>>;

// The failure of a reply whose status is not 200: the body's
// {"error": {"message"}} text, else the trimmed body; the kind from the
// status (other statuses: serverError "Firestore replied <status>: ...").
[[nodiscard]] FirestoreFailure replyFailure(int status, const QByteArray& body);

// The readers of the replies. A 200 body that is not JSON at all fails
// serverError "unparseable reply: " and the parser's message.
[[nodiscard]] FirestoreResult<std::optional<FirestoreDocument>> readGetReply(int status, const QByteArray& body);
[[nodiscard]] FirestoreResult<std::vector<FirestoreQueryDocument>> readQueryReply(int status, const QByteArray& body);
[[nodiscard]] FirestoreResult<FirestoreDone> readEmptyReply(int status, const QByteArray& body);
[[nodiscard]] FirestoreResult<QString> readBeginTransactionReply(int status, const QByteArray& body);
// `databaseRoot` is stripped from the found names, with its "/".
[[nodiscard]] FirestoreResult<FirestoreDocumentMap> readBatchGetReply(int status, const QByteArray& body,
                                                                      const QString& databaseRoot,
                                                                      const QStringList& paths);

}  // namespace pv
