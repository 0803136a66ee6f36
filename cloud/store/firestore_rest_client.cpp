#include "cloud/store/firestore_rest_client.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <limits>

#include "core/clock.h"
#include "core/error.h"
#include "core/resilience.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

// A time limit of the client passed: told apart from a time-out that the
// token getter or the transport reports itself.
class LimitPassed final : public std::exception {
 public:
  [[nodiscard]] const char* what() const noexcept override { return "time limit passed"; }
};

// `work`'s outcome, or LimitPassed once `limit` has passed on `clock`
// without one; with `cancelLate`, the late work is cancelled then (which
// aborts an exchange).
template <class T>
QFuture<T> bounded(QObject* context, Clock& clock, std::chrono::milliseconds limit, QFuture<T> work,
                   bool cancelLate) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> result = promise->future();
  auto settled = std::make_shared<bool>(false);
  std::shared_ptr<Timer> timer = clock.startTimer(limit, [promise, settled, work, cancelLate]() mutable {
    if (*settled) return;
    *settled = true;
    promise->setException(std::make_exception_ptr(LimitPassed()));
    promise->finish();
    if (cancelLate) work.cancel();
  });
  whenFinished(context, std::move(work), [promise, settled, timer](const QFuture<T>& ended) {
    if (*settled) return;
    *settled = true;
    timer->cancel();
    future_watch_detail::settle(*promise, ended);
  });
  return result;
}

FirestoreFailure networkFailure(QString message) { return {FirestoreFailureKind::network, std::move(message)}; }

// The failure of a token fetch that gave no token.
FirestoreFailure tokenFailure(const QFuture<std::optional<QString>>& ended) {
  if (const std::exception_ptr failure = failureOf(ended)) {
    try {
      std::rethrow_exception(failure);
    } catch (const LimitPassed&) {
      return networkFailure(QStringLiteral("no reply refreshing the sign-in session within 15s"));
    } catch (const ResponseTooLarge& error) {
      return networkFailure(QStringLiteral("could not refresh the sign-in session: ") + QString::fromUtf8(error.what()));
    } catch (const SocketException& error) {
      return networkFailure(QStringLiteral("could not refresh the sign-in session: ") + QString::fromUtf8(error.what()));
    } catch (const TimeoutException& error) {
      return networkFailure(QStringLiteral("could not refresh the sign-in session: ") + QString::fromUtf8(error.what()));
    } catch (const HandshakeException& error) {
      return networkFailure(QStringLiteral("could not refresh the sign-in session: ") + QString::fromUtf8(error.what()));
    } catch (const ConnectionException& error) {
      return networkFailure(QStringLiteral("could not refresh the sign-in session: ") + QString::fromUtf8(error.what()));
    } catch (const ClientException& error) {
      return networkFailure(QStringLiteral("could not refresh the sign-in session: ") + QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
      return {FirestoreFailureKind::unauthenticated,
              QStringLiteral("the sign-in session could not be refreshed: ") + errorTypeName(error)};
    } catch (...) {
      return {FirestoreFailureKind::unauthenticated,
              QStringLiteral("the sign-in session could not be refreshed: unknown error")};
    }
  }
  if (!holdsValue(ended)) {
    return {FirestoreFailureKind::unauthenticated, QStringLiteral("the sign-in session could not be refreshed: cancelled")};
  }
  return {FirestoreFailureKind::unauthenticated, QStringLiteral("no signed-in session to attach an ID token from")};
}

// The failure of an exchange that gave no reply; anything else is rethrown.
FirestoreFailure exchangeFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const LimitPassed&) {
    return networkFailure(QStringLiteral("no reply from Firestore within 15s"));
  } catch (const ResponseTooLarge& error) {
    return {FirestoreFailureKind::serverError, QString::fromUtf8(error.what())};
  } catch (const SocketException& error) {
    return networkFailure(QStringLiteral("could not reach Firestore: ") + QString::fromUtf8(error.what()));
  } catch (const TimeoutException& error) {
    return networkFailure(QString::fromUtf8(error.what()));
  } catch (const HandshakeException& error) {
    return networkFailure(QString::fromUtf8(error.what()));
  } catch (const ConnectionException& error) {
    return networkFailure(QString::fromUtf8(error.what()));
  } catch (const ClientException& error) {
    return networkFailure(QString::fromUtf8(error.what()));
  }
}

bool plainSegment(const QString& segment) {
  return !segment.isEmpty() && segment != QStringLiteral(".") && segment != QStringLiteral("..");
}

// A document path: an even number of non-empty segments.
QStringList documentSegments(const QString& path, const char* field) {
  const QStringList segments = path.split(u'/');
  bool valid = segments.size() % 2 == 0;
  for (const QString& segment : segments) valid = valid && plainSegment(segment);
  if (!valid) throw ArgumentError(field, "must be a document path of non-empty segments without a leading slash");
  return segments;
}

QString encodedPath(const QStringList& segments) {
  QString path;
  for (const QString& segment : segments) path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
  return path;
}

QByteArray jsonBody(const OrderedJson& body) { return QByteArray::fromStdString(dumpJson(body)); }

void checkOrigin(const QUrl& origin, bool allowLoopbackHttp) {
  const bool bare = origin.isValid() && !origin.host().isEmpty() && origin.userInfo().isEmpty() &&
                    !origin.hasQuery() && !origin.hasFragment() && (origin.path().isEmpty() || origin.path() == "/");
  const bool https = origin.scheme() == QStringLiteral("https");
  const bool loopback = allowLoopbackHttp && origin.scheme() == QStringLiteral("http") &&
                        origin.host() == QStringLiteral("127.0.0.1");
  if (!bare || !(https || loopback)) {
    throw ArgumentError("origin", allowLoopbackHttp ? "must be an https origin or http://127.0.0.1"
                                                    : "must be an https origin");
  }
}

}  // namespace

struct FirestoreRestClient::Shared {
  Shared(const RestFirestoreAccess& access, IdTokenGetter getter, std::shared_ptr<Clock> timeSource)
      : origin(access.origin), projectId(access.projectId),
        databaseRoot(QStringLiteral("projects/%1/databases/(default)/documents").arg(access.projectId)),
        documentsPath(QStringLiteral("/v1/projects/%1/databases/(default)/documents")
                          .arg(QString::fromLatin1(QUrl::toPercentEncoding(access.projectId)))),
        token(std::move(getter)), clock(timeSource ? std::move(timeSource) : std::make_shared<SystemClock>()),
        network(new QNetworkAccessManager()) {}
  ~Shared() {
    // Deferred: the last call to end may still be running inside one of
    // the network manager's children.
    network->deleteLater();
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  [[nodiscard]] QUrl address(const QString& suffix) const {
    QUrl url = origin;
    url.setPath(documentsPath + suffix, QUrl::TolerantMode);
    return url;
  }

  QUrl origin;
  QString projectId;
  QString databaseRoot;
  QString documentsPath;
  IdTokenGetter token;
  std::shared_ptr<Clock> clock;
  QNetworkAccessManager* network;
};

struct FirestoreRestClient::Request {
  QByteArray verb;
  QUrl url;
  std::optional<QByteArray> body;  // sent as JSON
};

FirestoreRestClient::FirestoreRestClient(const RestFirestoreAccess& access, IdTokenGetter token,
                                         std::shared_ptr<Clock> clock) {
  checkOrigin(access.origin, access.allowLoopbackHttp);
  if (!token) throw ArgumentError("token", "must be given");
  shared_ = std::make_shared<const Shared>(access, std::move(token), std::move(clock));
}

const QString& FirestoreRestClient::projectId() const noexcept { return shared_->projectId; }
const QString& FirestoreRestClient::databaseRoot() const noexcept { return shared_->databaseRoot; }
QUrl FirestoreRestClient::documentsAddress() const { return shared_->address(QString()); }
QUrl FirestoreRestClient::commitAddress() const { return shared_->address(QStringLiteral(":commit")); }

template <class T>
QFuture<FirestoreResult<T>> FirestoreRestClient::send(
    const std::function<Request()>& build, std::function<FirestoreResult<T>(int, const QByteArray&)> read) const {
  Request request;
  try {
    request = build();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<FirestoreResult<T>>(std::current_exception());
  }
  std::shared_ptr<const Shared> shared = shared_;
  QObject* const context = shared->network;
  QFuture<std::optional<QString>> token;
  try {
    token = shared->token();
  } catch (...) {
    token = QtFuture::makeExceptionalFuture<std::optional<QString>>(std::current_exception());
  }
  const QFuture<std::optional<QString>> fetched = bounded(context, *shared->clock, kTimeLimit, token, false);
  return continueOn(context, fetched,
                    [shared, context, request = std::move(request), read = std::move(read)](
                        const QFuture<std::optional<QString>>& ended) mutable -> QFuture<FirestoreResult<T>> {
                      if (!holdsValue(ended) || !ended.result().has_value() || ended.result()->isEmpty()) {
                        return QtFuture::makeReadyFuture(FirestoreResult<T>(tokenFailure(ended)));
                      }
                      QNetworkRequest http(request.url);
                      http.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + ended.result()->toUtf8());
                      if (request.body) http.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
                      const QFuture<HttpResponse> exchange =
                          sendHttp(*shared->network, http, request.verb, request.body.value_or(QByteArray()), kReplyLimit);
                      const QFuture<HttpResponse> limited = bounded(context, *shared->clock, kTimeLimit, exchange, true);
                      return continueOn(context, limited,
                                        [shared, read = std::move(read)](const QFuture<HttpResponse>& answered) {
                                          if (const std::exception_ptr failure = failureOf(answered)) {
                                            return FirestoreResult<T>(exchangeFailure(failure));
                                          }
                                          if (!holdsValue(answered)) {
                                            return FirestoreResult<T>(
                                                networkFailure(QStringLiteral("no reply from Firestore")));
                                          }
                                          const HttpResponse& response = answered.result();
                                          return read(response.statusCode, response.body);
                                        });
                    });
}

QFuture<FirestoreResult<std::optional<FirestoreDocument>>> FirestoreRestClient::getDocument(const QString& path) const {
  return send<std::optional<FirestoreDocument>>(
      [&] {
        return Request{QByteArrayLiteral("GET"), shared_->address(encodedPath(documentSegments(path, "path"))),
                       std::nullopt};
      },
      readGetReply);
}

OrderedJson FirestoreRestClient::structuredQuery(const QString& databaseRoot, const QString& collectionId,
                                                 const FirestoreQuery& query) {
  OrderedJson structured = OrderedJson::object();
  structured["from"] = OrderedJson::array(
      {OrderedJson{{"collectionId", collectionId.toStdString()}, {"allDescendants", false}}});
  if (query.where.size() == 1) {
    structured["where"] = query.where.front().toWire();
  } else if (query.where.size() > 1) {
    OrderedJson filters = OrderedJson::array();
    for (const FirestoreFilter& filter : query.where) filters.push_back(filter.toWire());
    structured["where"] = OrderedJson{{"compositeFilter", OrderedJson{{"op", "AND"}, {"filters", std::move(filters)}}}};
  }
  if (!query.orderBy.empty()) {
    OrderedJson orderings = OrderedJson::array();
    for (const FirestoreOrderBy& ordering : query.orderBy) orderings.push_back(ordering.toWire());
    structured["orderBy"] = std::move(orderings);
  }
  if (query.startAfter) {
    OrderedJson values = OrderedJson::array();
    for (const FirestoreCursorValue& element : *query.startAfter) {
      if (const auto* reference = std::get_if<FirestoreDocumentRef>(&element)) {
        (void)documentSegments(reference->path, "startAfter");
        values.push_back(OrderedJson{{"referenceValue", (databaseRoot + u'/' + reference->path).toStdString()}});
      } else {
        values.push_back(encodeValue(std::get<FirestoreValue>(element)));
      }
    }
    structured["startAt"] = OrderedJson{{"values", std::move(values)}, {"before", false}};
  }
  if (query.limit) {
    if (*query.limit < 0 || *query.limit > std::numeric_limits<qint32>::max()) {
      throw ArgumentError("limit", "must be between 0 and 2147483647");
    }
    structured["limit"] = *query.limit;
  }
  return structured;
}

QFuture<FirestoreResult<std::vector<FirestoreQueryDocument>>> FirestoreRestClient::runQuery(
    const QString& collectionId, const QString& parentPath, const FirestoreQuery& query) const {
  return send<std::vector<FirestoreQueryDocument>>(
      [&] {
        if (!plainSegment(collectionId) || collectionId.contains(u'/')) {
          throw ArgumentError("collectionId", "must be one non-empty path segment");
        }
        const QString parent = parentPath.isEmpty() ? QString() : encodedPath(documentSegments(parentPath, "parentPath"));
        const OrderedJson body{{"structuredQuery", structuredQuery(shared_->databaseRoot, collectionId, query)}};
        return Request{QByteArrayLiteral("POST"), shared_->address(parent + QStringLiteral(":runQuery")),
                       jsonBody(body)};
      },
      readQueryReply);
}

QFuture<FirestoreResult<FirestoreDone>> FirestoreRestClient::commit(const std::vector<FirestoreWrite>& writes,
                                                                   const std::optional<QString>& transaction) const {
  return send<FirestoreDone>(
      [&] {
        OrderedJson wires = OrderedJson::array();
        for (const FirestoreWrite& write : writes) {
          (void)documentSegments(write.path(), "path");
          wires.push_back(write.toWire(shared_->databaseRoot));
        }
        OrderedJson body{{"writes", std::move(wires)}};
        if (transaction) {
          if (transaction->isEmpty()) throw ArgumentError("transaction", "must not be empty");
          body["transaction"] = transaction->toStdString();
        }
        return Request{QByteArrayLiteral("POST"), shared_->address(QStringLiteral(":commit")), jsonBody(body)};
      },
      readEmptyReply);
}

QFuture<FirestoreResult<QString>> FirestoreRestClient::beginTransaction() const {
  return send<QString>(
      [&] {
        return Request{QByteArrayLiteral("POST"), shared_->address(QStringLiteral(":beginTransaction")),
                       QByteArrayLiteral("{}")};
      },
      readBeginTransactionReply);
}

QFuture<FirestoreResult<FirestoreDocumentMap>> FirestoreRestClient::batchGetInTransaction(
    const QString& transaction, const QStringList& paths) const {
  const QString root = shared_->databaseRoot;
  return send<FirestoreDocumentMap>(
      [&] {
        if (transaction.isEmpty()) throw ArgumentError("transaction", "must not be empty");
        OrderedJson names = OrderedJson::array();
        for (const QString& path : paths) {
          (void)documentSegments(path, "paths");
          names.push_back((root + u'/' + path).toStdString());
        }
        const OrderedJson body{{"documents", std::move(names)}, {"transaction", transaction.toStdString()}};
        return Request{QByteArrayLiteral("POST"), shared_->address(QStringLiteral(":batchGet")), jsonBody(body)};
      },
      [root, paths](int status, const QByteArray& body) { return readBatchGetReply(status, body, root, paths); });
}

QFuture<FirestoreResult<FirestoreDone>> FirestoreRestClient::rollback(const QString& transaction) const {
  return send<FirestoreDone>(
      [&] {
        if (transaction.isEmpty()) throw ArgumentError("transaction", "must not be empty");
        const OrderedJson body{{"transaction", transaction.toStdString()}};
        return Request{QByteArrayLiteral("POST"), shared_->address(QStringLiteral(":rollback")), jsonBody(body)};
      },
      readEmptyReply);
}

}  // namespace pv
