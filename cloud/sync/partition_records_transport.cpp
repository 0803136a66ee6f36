#include "cloud/sync/partition_records_transport.h"

#include <QCoreApplication>

#include <utility>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/store/firestore_access.h"
#include "cloud/store/rest_ops.h"
#include "cloud/sync/polling_watch.h"
#include "core/future_watch.h"

namespace pv {
namespace {

QString label(const char* operation) {
  return QStringLiteral("RestPartitionRecordsTransport.") + QString::fromLatin1(operation);
}

const QString kPartitionRecords = QStringLiteral("records");
const QString kPartitionStampField = QStringLiteral("serverUpdatedAt");

// A document's path from its full name: everything up to and including the
// first "/documents/" removed.
QString relativePathOf(const QString& name) {
  static const QString marker = QStringLiteral("/documents/");
  const qsizetype at = name.indexOf(marker);
  if (at < 0) throw CloudDocumentShapeError("name: must be a document of the database");
  return name.mid(at + marker.size());
}

// Reads the partition page by page after its listen; UI thread.
class PageReader final : public std::enable_shared_from_this<PageReader> {
 public:
  PageReader(RestOps ops, QString parent, PartitionPageHandlers handlers)
      : ops_(std::move(ops)), parent_(std::move(parent)), handlers_(std::move(handlers)) {}

  void cancel() { stopped_ = true; }

  void read() {
    RestQuery query;
    query.orderBy = {FirestoreOrderBy{QString::fromLatin1(kDocumentNameField), false}};
    if (cursor_) query.startAfter = std::vector<FirestoreCursorValue>{FirestoreDocumentRef{*cursor_}};
    query.limit = PartitionRecordsTransport::kPageSize;
    QFuture<std::vector<FirestoreQueryDocument>> page;
    try {
      page = ops_.query(label("everyRecordPages"), kPartitionRecords, parent_, query);
    } catch (...) {
      page = QtFuture::makeExceptionalFuture<std::vector<FirestoreQueryDocument>>(std::current_exception());
    }
    whenFinished(QCoreApplication::instance(), std::move(page),
                 [weak = weak_from_this()](const QFuture<std::vector<FirestoreQueryDocument>>& ended) {
                   if (const auto self = weak.lock()) self->arrived(ended);
                 });
  }

 private:
  void arrived(const QFuture<std::vector<FirestoreQueryDocument>>& ended) {
    if (stopped_) return;
    std::vector<PartitionRecord> records;
    bool last = true;
    try {
      if (const std::exception_ptr failure = failureOf(ended)) std::rethrow_exception(failure);
      if (!holdsValue(ended)) throw StateError("RestPartitionRecordsTransport.everyRecordPages: a page gave no reply");
      const std::vector<FirestoreQueryDocument> documents = ended.result();
      records = partitionRecordsOf(documents);
      if (!documents.empty()) cursor_ = relativePathOf(documents.back().name);
      last = documents.size() < static_cast<std::size_t>(PartitionRecordsTransport::kPageSize);
    } catch (...) {
      stopped_ = true;
      if (handlers_.onError) handlers_.onError(std::current_exception());
      return;
    }
    if (!records.empty() && handlers_.onPage) {
      handlers_.onPage(records);
      if (stopped_) return;  // cancelled by the handler
    }
    if (last) {
      stopped_ = true;
      if (handlers_.onDone) handlers_.onDone();
      return;
    }
    read();
  }

  RestOps ops_;
  QString parent_;
  PartitionPageHandlers handlers_;
  std::optional<QString> cursor_;
  bool stopped_ = false;
};

class HeldReader final : public StreamSubscription {
 public:
  explicit HeldReader(std::shared_ptr<PageReader> reader) : reader_(std::move(reader)) {}
  ~HeldReader() override { reader_->cancel(); }
  void cancel() override { reader_->cancel(); }

 private:
  std::shared_ptr<PageReader> reader_;
};

QString stampText(const FirestoreValue* stamp) {
  if (stamp != nullptr) {
    if (const FirestoreTimestamp* time = stamp->as<FirestoreTimestamp>()) return timestampText(*time);
  }
  return QStringLiteral("none");
}

}  // namespace

QString partitionPath(const QString& ownerUid, const QString& documentUid, const QString& partitionId) {
  return QStringLiteral("sync_docs/") + ownerUid + QStringLiteral("/documents/") + documentUid +
         QStringLiteral("/partitions/") + partitionId;
}

RestPartitionRecordsTransport::RestPartitionRecordsTransport(FirestoreRestClient client, std::shared_ptr<Clock> clock,
                                                             std::chrono::milliseconds pollInterval)
    : client_(std::move(client)), clock_(std::move(clock)), pollInterval_(pollInterval) {
  if (!clock_) throw ArgumentError("clock", "must be given");
}

PartitionPageStream RestPartitionRecordsTransport::everyRecordPages(const QString& documentUid,
                                                                    const QString& ownerUid, int /*pageSize*/,
                                                                    const QString& partitionId) const {
  return PartitionPageStream([client = client_, parent = partitionPath(ownerUid, documentUid, partitionId)](
                                 PartitionPageHandlers handlers) -> std::unique_ptr<StreamSubscription> {
    auto reader = std::make_shared<PageReader>(RestOps(client), parent, std::move(handlers));
    reader->read();
    return std::make_unique<HeldReader>(std::move(reader));
  });
}

QFuture<std::vector<PartitionRecord>> RestPartitionRecordsTransport::fetchRecent(const QString& documentUid,
                                                                                 const QString& ownerUid,
                                                                                 const QString& partitionId) const {
  RestQuery query;
  query.orderBy = {FirestoreOrderBy{kPartitionStampField, true}};
  query.limit = kPageSize;
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).query(label("fetchRecent"), kPartitionRecords,
                                       partitionPath(ownerUid, documentUid, partitionId), query),
                [](const std::vector<FirestoreQueryDocument>& documents) { return partitionRecordsOf(documents); });
}

ChangeTokenStream RestPartitionRecordsTransport::watchForChanges(const QString& documentUid, const QString& ownerUid,
                                                                 const QString& partitionId) const {
  return pollingTokenStream(
      [client = client_, parent = partitionPath(ownerUid, documentUid, partitionId)] {
        RestQuery query;
        query.orderBy = {FirestoreOrderBy{kPartitionStampField, true}};
        query.limit = 1;
        return thenOn(QCoreApplication::instance(),
                      RestOps(client).query(label("watchForChanges"), kPartitionRecords, parent, query),
                      [](const std::vector<FirestoreQueryDocument>& documents) -> std::optional<QString> {
                        if (documents.empty()) return std::nullopt;
                        const FirestoreQueryDocument& newest = documents.front();
                        return document_fields::documentIdOf(newest.name) + QLatin1Char('@') +
                               stampText(newest.fields.find(kPartitionStampField));
                      });
      },
      clock_, pollInterval_);
}

std::shared_ptr<PartitionRecordsTransport> partitionRecordsTransportFor(const RestFirestoreAccess& access,
                                                                        IdTokenGetter token,
                                                                        std::shared_ptr<Clock> clock) {
  return std::make_shared<RestPartitionRecordsTransport>(firestoreRestClientFor(access, std::move(token), clock),
                                                         std::move(clock));
}

}  // namespace pv
