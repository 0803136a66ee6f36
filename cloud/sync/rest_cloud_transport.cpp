#include "cloud/sync/rest_cloud_transport.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPromise>

#include <utility>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/store/firestore_access.h"
#include "cloud/keys/transports/sync_record_rest_write.h"
#include "cloud/sync/polling_watch.h"
#include "cloud/sync/record_documents.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcRecordTransport, "pv.cloud.sync.records")

using QueryResult = FirestoreResult<std::vector<FirestoreQueryDocument>>;

QObject* application() { return QCoreApplication::instance(); }

const QString kServerUpdatedAt = QStringLiteral("serverUpdatedAt");

[[noreturn]] void raiseFailure(const QString& operation, const FirestoreFailure& failure) {
  if (failure.kind == FirestoreFailureKind::network) throw CloudUnreachable();
  throw StateError((QStringLiteral("RestCloudTransport.") + operation + QStringLiteral(" failed (") +
                    toString(failure.kind) + QStringLiteral("): ") + failure.message)
                       .toStdString());
}

std::vector<FirestoreOrderBy> cursorOrder() {
  return {FirestoreOrderBy{kServerUpdatedAt, false}, FirestoreOrderBy{QStringLiteral("recordUid"), false}};
}

std::vector<FirestoreCursorValue> cursorAt(std::int64_t afterMicros, const QString& afterRecordUid) {
  return {FirestoreValue(FirestoreTimestamp{afterMicros}), FirestoreValue(afterRecordUid)};
}

QFuture<std::vector<SyncRecordContainer>> queryRecords(const FirestoreRestClient& client, const QString& userUid,
                                                       const QString& documentUid, const FirestoreQuery& query,
                                                       const QString& operation) {
  return thenOn(application(), client.runQuery(QStringLiteral("records"), documentPath(userUid, documentUid), query),
                [operation](const QueryResult& result) {
                  if (const FirestoreFailure* failure = result.failureIf()) raiseFailure(operation, *failure);
                  return syncRecordsOf(result.value());
                });
}

// The head marker's commit; nothing when this device has no id.
QFuture<void> writeHead(const FirestoreRestClient& client, const WriterIdGetter& writerId, const QString& userUid,
                        const QString& documentUid) {
  if (!writerId) return QtFuture::makeReadyFuture();
  return thenOn(application(), writerId(userUid),
                [client, path = documentPath(userUid, documentUid) + QStringLiteral("/meta/head")](
                    const std::optional<QString>& id) -> QFuture<void> {
                  if (!id || id->isEmpty()) return QtFuture::makeReadyFuture();
                  const FirestoreWrite write = FirestoreWrite::set(
                      path, {{QStringLiteral("writerDeviceId"), *id}, {QStringLiteral("atMillis"), FirestoreTimestamp{0}}},
                      {QStringLiteral("atMillis")});
                  return thenOn(application(), client.commit({write}), [](const FirestoreResult<FirestoreDone>& done) {
                    if (const FirestoreFailure* failure = done.failureIf()) {
                      throw StateError((QStringLiteral("head write failed (") + toString(failure->kind) +
                                        QStringLiteral("): ") + failure->message)
                                           .toStdString());
                    }
                  });
                });
}

// Finishes once, with the head write or with the time limit.
struct HeadBump {
  QPromise<void> promise;
  std::unique_ptr<Timer> limit;
  bool settled = false;

  void settle(const std::optional<QString>& failure) {
    if (settled) return;
    settled = true;
    if (limit) limit->cancel();
    if (failure) {
      qCWarning(lcRecordTransport).noquote()
          << QStringLiteral("RestCloudTransport: the head bump failed, the records are committed and other devices "
                            "catch up when opened: ") +
                 *failure;
    }
    promise.finish();
  }
};

QFuture<void> bumpHead(const FirestoreRestClient& client, const WriterIdGetter& writerId, Clock& clock,
                       const QString& userUid, const QString& documentUid) {
  auto bump = std::make_shared<HeadBump>();
  bump->promise.start();
  QFuture<void> done = bump->promise.future();
  bump->limit = clock.startTimer(RestCloudTransport::kHeadTimeLimit, [weak = std::weak_ptr<HeadBump>(bump)] {
    if (const auto held = weak.lock()) held->settle(QStringLiteral("the head write did not finish within 8 s"));
  });
  QFuture<void> head;
  try {
    head = writeHead(client, writerId, userUid, documentUid);
  } catch (...) {
    head = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  whenFinished(application(), std::move(head), [bump](const QFuture<void>& ended) {
    const std::exception_ptr failure = failureOf(ended);
    bump->settle(failure ? std::optional<QString>(errorText(failure)) : std::nullopt);
  });
  return done;
}

// The first record's token: its uid, "@" and its server time; none for an
// empty reply or a first record without a server time.
std::optional<QString> tokenOf(const std::vector<FirestoreQueryDocument>& documents) {
  if (documents.empty()) return std::nullopt;
  const FirestoreFields& fields = documents.front().fields;
  const FirestoreValue* stamp = fields.find(kServerUpdatedAt);
  const FirestoreTimestamp* time = stamp != nullptr ? stamp->as<FirestoreTimestamp>() : nullptr;
  if (time == nullptr) return std::nullopt;
  const FirestoreValue* uid = fields.find(QStringLiteral("recordUid"));
  const QString* text = uid != nullptr ? uid->as<QString>() : nullptr;
  if (text == nullptr) throw CloudDocumentShapeError("recordUid: must be text");
  return *text + QLatin1Char('@') + QString::number(time->micros);
}

}  // namespace

QString documentPath(const QString& userUid, const QString& documentUid) {
  return QStringLiteral("sync_docs/") + userUid + QStringLiteral("/documents/") + documentUid;
}

RestCloudTransport::RestCloudTransport(FirestoreRestClient client, WriterIdGetter writerId,
                                       std::shared_ptr<Clock> clock)
    : client_(std::move(client)), writerId_(std::move(writerId)), clock_(std::move(clock)) {
  if (!clock_) throw ArgumentError("clock", "must be given");
}

QFuture<void> RestCloudTransport::writeRecords(const QString& userUid, const QString& documentUid,
                                               const std::vector<RecordToWrite>& records) const {
  if (records.empty()) return QtFuture::makeReadyFuture();
  const QString path = documentPath(userUid, documentUid);
  std::vector<FirestoreWrite> writes;
  writes.reserve(records.size());
  for (const RecordToWrite& record : records) writes.push_back(syncRecordRestWrite(path, record));
  return thenOn(application(), client_.commit(writes),
                [client = client_, writerId = writerId_, clock = clock_, userUid,
                 documentUid](const FirestoreResult<FirestoreDone>& done) {
                  if (const FirestoreFailure* failure = done.failureIf()) {
                    if (failure->kind == FirestoreFailureKind::permissionDenied) throw SyncWriteRefused();
                    raiseFailure(QStringLiteral("writeRecords"), *failure);
                  }
                  return bumpHead(client, writerId, *clock, userUid, documentUid);
                });
}

QFuture<std::vector<SyncRecordContainer>> RestCloudTransport::fetchRecordsUpdatedAfter(
    const QString& userUid, const QString& documentUid, const QString& afterRecordUid, std::int64_t afterMicros,
    int /*pageSize*/) const {
  FirestoreQuery query;
  query.orderBy = cursorOrder();
  query.startAfter = cursorAt(afterMicros, afterRecordUid);
  query.limit = kPageSize;
  return queryRecords(client_, userUid, documentUid, query, QStringLiteral("fetchRecordsUpdatedAfter"));
}

QFuture<std::vector<SyncRecordContainer>> RestCloudTransport::fetchRecordsInOverlapWindow(
    const QString& userUid, const QString& documentUid, const QString& afterRecordUid,
    std::optional<std::int64_t> afterMicros, std::int64_t ceilingMicros, std::int64_t floorMicros,
    int /*pageSize*/) const {
  FirestoreQuery query;
  query.where = {FirestoreFilter{kServerUpdatedAt, FilterOp::greaterThanOrEqualTo, FirestoreTimestamp{floorMicros}},
                 FirestoreFilter{kServerUpdatedAt, FilterOp::lessThanOrEqualTo, FirestoreTimestamp{ceilingMicros}}};
  query.orderBy = cursorOrder();
  if (afterMicros) query.startAfter = cursorAt(*afterMicros, afterRecordUid);
  query.limit = kPageSize;
  return queryRecords(client_, userUid, documentUid, query, QStringLiteral("fetchRecordsInOverlapWindow"));
}

QFuture<std::optional<std::int64_t>> RestCloudTransport::fetchHighestServerMicros(const QString& userUid,
                                                                                  const QString& documentUid) const {
  FirestoreQuery query;
  query.orderBy = {FirestoreOrderBy{kServerUpdatedAt, true}};
  query.limit = 1;
  return thenOn(application(),
                queryRecords(client_, userUid, documentUid, query, QStringLiteral("fetchHighestServerMicros")),
                [](const std::vector<SyncRecordContainer>& records) {
                  return records.empty() ? std::optional<std::int64_t>() : records.front().serverUpdatedAt;
                });
}

PollingRestCloudTransport::PollingRestCloudTransport(FirestoreRestClient client, WriterIdGetter writerId,
                                                     PollingPolicy policy)
    : RestCloudTransport(std::move(client), std::move(writerId), policy.clock), policy_(std::move(policy)) {}

ChangeTokenStream PollingRestCloudTransport::watchRecordsAfter(const QString& userUid, const QString& documentUid,
                                                               const QString& afterRecordUid,
                                                               std::int64_t afterMicros) const {
  FirestoreQuery probe;
  probe.orderBy = cursorOrder();
  probe.startAfter = cursorAt(afterMicros, afterRecordUid);
  probe.limit = 1;
  return pollingTokenStream(
      [client = client(), parent = documentPath(userUid, documentUid), probe = std::move(probe)] {
        return thenOn(application(), client.runQuery(QStringLiteral("records"), parent, probe),
                      [](const QueryResult& result) {
                        if (const FirestoreFailure* failure = result.failureIf()) {
                          if (failure->kind == FirestoreFailureKind::network) throw CloudUnreachable();
                          throw StateError((QStringLiteral("PollingRestCloudTransport.watchRecordsAfter failed (") +
                                            toString(failure->kind) + QLatin1Char(')'))
                                               .toStdString());
                        }
                        return tokenOf(result.value());
                      });
      },
      policy_.clock, policy_.interval);
}

std::shared_ptr<CloudChangeWatcher> syncTransportFor(const RestFirestoreAccess& access, IdTokenGetter token,
                                                     WriterIdGetter writerId, std::shared_ptr<Clock> clock) {
  return std::make_shared<PollingRestCloudTransport>(firestoreRestClientFor(access, std::move(token), clock),
                                                     std::move(writerId),
                                                     PollingPolicy{PollingPolicy::kInterval, std::move(clock)});
}

}  // namespace pv
