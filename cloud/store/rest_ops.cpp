#include "cloud/store/rest_ops.h"

#include "core/future_watch.h"

namespace pv {
namespace {

template <class T>
const T& valueOrThrow(const QString& label, const FirestoreResult<T>& result) {
  if (const FirestoreFailure* failure = result.failureIf()) {
    throw RestTransportFailure(label, failure->kind, failure->message);
  }
  return result.value();
}

}  // namespace

RestTransportFailure::RestTransportFailure(QString label, FirestoreFailureKind kind, QString message)
    : Error(QStringLiteral("RestTransportFailure(%1, %2): %3").arg(label, toString(kind), message).toStdString()),
      label_(std::move(label)), kind_(kind), message_(std::move(message)) {}

QFuture<std::optional<FirestoreFields>> RestOps::get(const QString& label, const QString& path) const {
  return thenOn(QCoreApplication::instance(), client_.getDocument(path),
                [label](const FirestoreResult<std::optional<FirestoreDocument>>& result) {
                  const std::optional<FirestoreDocument>& document = valueOrThrow(label, result);
                  return document ? std::optional<FirestoreFields>(document->fields) : std::nullopt;
                });
}

QFuture<std::vector<FirestoreQueryDocument>> RestOps::query(const QString& label, const QString& collectionId,
                                                            const QString& parentPath, const RestQuery& options) const {
  const FirestoreQuery query{{}, options.orderBy, options.startAfter, options.limit};
  return thenOn(QCoreApplication::instance(), client_.runQuery(collectionId, parentPath, query),
                [label](const FirestoreResult<std::vector<FirestoreQueryDocument>>& result) {
                  return valueOrThrow(label, result);
                });
}

QFuture<std::optional<RestTransportFailure>> RestOps::tryCommit(const QString& label,
                                                                const std::vector<FirestoreWrite>& writes) const {
  return thenOn(QCoreApplication::instance(), client_.commit(writes),
                [label](const FirestoreResult<FirestoreDone>& result) -> std::optional<RestTransportFailure> {
                  if (const FirestoreFailure* failure = result.failureIf()) {
                    return RestTransportFailure(label, failure->kind, failure->message);
                  }
                  return std::nullopt;
                });
}

QFuture<void> RestOps::commit(const QString& label, const std::vector<FirestoreWrite>& writes) const {
  return thenOn(QCoreApplication::instance(), tryCommit(label, writes),
                [](const std::optional<RestTransportFailure>& failure) {
                  if (failure) throw *failure;
                });
}

QFuture<std::optional<FirestoreQueryDocument>> RestOps::highest(const QString& label, const QString& collectionId,
                                                                const QString& parentPath,
                                                                const QString& fieldPath) const {
  return thenOn(QCoreApplication::instance(),
                query(label, collectionId, parentPath, RestQuery{{FirestoreOrderBy{fieldPath, true}}, std::nullopt, 1}),
                [](const std::vector<FirestoreQueryDocument>& documents) {
                  return documents.empty() ? std::nullopt : std::optional<FirestoreQueryDocument>(documents.front());
                });
}

}  // namespace pv
