#include "cloud/blobs/storage_blob_transports.h"

#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include "cloud/blobs/storage_bounds.h"
#include "cloud/blobs/storage_rest_client.h"
#include "core/clock.h"
#include "core/future_watch.h"

namespace pv {
namespace {

QString blobFolder(const QString& userUid, const QString& documentUid, const QString& blobId) {
  checkStorageId(userUid, "userUid");
  checkStorageId(documentUid, "documentUid");
  checkStorageId(blobId, "blobId");
  return QStringLiteral("sync_blobs/") + userUid + u'/' + documentUid + u'/' + blobId;
}

QString partitionFolder(const QString& userUid, const QString& documentUid, const QString& partitionId) {
  checkStorageId(userUid, "userUid");
  checkStorageId(documentUid, "documentUid");
  checkStorageId(partitionId, "partitionId");
  return QStringLiteral("sync_partition_blobs/") + userUid + u'/' + documentUid + u'/' + partitionId;
}

QString partitionBlobFolder(const QString& userUid, const QString& documentUid, const QString& partitionId,
                            const QString& blobId) {
  const QString folder = partitionFolder(userUid, documentUid, partitionId);
  checkStorageId(blobId, "blobId");
  return folder + u'/' + blobId;
}

// A whole number in decimal digits only.
std::optional<quint64> wholeNumber(const QString& name) {
  if (name.isEmpty() || name.size() > 19) return std::nullopt;
  for (const QChar c : name) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  return name.toULongLong();
}

// `names`' objects deleted one after another; a missing one is skipped.
QFuture<void> removeInOrder(std::shared_ptr<const StorageRestClient> client, QStringList names, qsizetype at = 0) {
  if (at >= names.size()) return QtFuture::makeReadyFuture();
  const QFuture<bool> removed = client->remove(names[at]);
  return thenOn(QCoreApplication::instance(), removed,
                [client = std::move(client), names = std::move(names), at](bool) mutable {
                  return removeInOrder(std::move(client), std::move(names), at + 1);
                });
}

// Every page of the listing under `prefix`, gathered.
QFuture<StorageListPage> listAll(std::shared_ptr<const StorageRestClient> client, QString prefix,
                                 StorageListPage gathered = {}) {
  const QFuture<StorageListPage> page = client->list(prefix, gathered.nextPageToken);
  return thenOn(QCoreApplication::instance(), page,
                [client = std::move(client), prefix = std::move(prefix),
                 gathered = std::move(gathered)](const StorageListPage& read) mutable -> QFuture<StorageListPage> {
                  gathered.prefixes += read.prefixes;
                  gathered.items += read.items;
                  gathered.nextPageToken = read.nextPageToken;
                  if (read.nextPageToken.isEmpty()) return QtFuture::makeReadyFuture(std::move(gathered));
                  return listAll(std::move(client), std::move(prefix), std::move(gathered));
                });
}

// The last segment of a name, a trailing "/" dropped.
QString lastSegment(QString name) {
  if (name.endsWith(u'/')) name.chop(1);
  return name.mid(name.lastIndexOf(u'/') + 1);
}

}  // namespace

void checkStorageId(const QString& id, const char* field) {
  static const QRegularExpression rule(QString::fromLatin1(kStorageIdPattern));
  if (!rule.match(id).hasMatch()) throw ArgumentError(field, "must be 1 to 128 letters, digits, '_' or '-'");
}

QStringList chunkNamesInDeleteOrder(const QStringList& names) {
  QStringList others;
  std::vector<std::pair<quint64, QString>> numbered;
  for (const QString& name : names) {
    if (const std::optional<quint64> number = wholeNumber(name)) {
      numbered.emplace_back(*number, name);
    } else {
      others.append(name);
    }
  }
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [number, name] : numbered) others.append(std::move(name));
  return others;
}

FirebaseStorageBlobTransport::FirebaseStorageBlobTransport(std::shared_ptr<const StorageRestClient> client,
                                                           std::shared_ptr<Clock> clock,
                                                           std::chrono::milliseconds stallBound)
    : client_(std::move(client)), clock_(std::move(clock)), stallBound_(stallBound) {
  if (!client_) throw ArgumentError("client", "must be given");
  if (!clock_) throw ArgumentError("clock", "must be given");
}

QFuture<void> FirebaseStorageBlobTransport::uploadChunk(const QString& blobId, const QByteArray& object,
                                                        std::uint64_t chunkIndex, const QString& documentUid,
                                                        const QString& userUid) {
  try {
    const QString name = blobFolder(userUid, documentUid, blobId) + u'/' + QString::number(chunkIndex);
    std::shared_ptr<const StorageRestClient> client = client_;
    return boundedStorageCall<void>(
        *clock_, [client, name, object] { return client->upload(name, object); }, stallBound_, true);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
}

QFuture<std::optional<QByteArray>> FirebaseStorageBlobTransport::downloadChunk(const QString& blobId,
                                                                               std::uint64_t chunkIndex,
                                                                               const QString& documentUid,
                                                                               const QString& userUid) {
  try {
    const QString name = blobFolder(userUid, documentUid, blobId) + u'/' + QString::number(chunkIndex);
    std::shared_ptr<const StorageRestClient> client = client_;
    return boundedStorageCall<std::optional<QByteArray>>(
        *clock_, [client, name] { return client->download(name, kChunkDownloadLimit); }, stallBound_, true);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(std::current_exception());
  }
}

QFuture<void> FirebaseStorageBlobTransport::deleteChunks(const QString& blobId, const QString& documentUid,
                                                         const std::vector<std::uint64_t>& chunkIndices,
                                                         const QString& userUid) {
  try {
    const QString folder = blobFolder(userUid, documentUid, blobId);
    QStringList names;
    for (const std::uint64_t index : chunkIndices) names.append(folder + u'/' + QString::number(index));
    std::shared_ptr<const StorageRestClient> client = client_;
    return boundedStorageCall<void>(*clock_, [client, names] { return removeInOrder(client, names); });
  } catch (...) {
    return QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
}

FirebaseStoragePartitionBlobTransport::FirebaseStoragePartitionBlobTransport(
    std::shared_ptr<const StorageRestClient> client, std::shared_ptr<Clock> clock)
    : client_(std::move(client)), clock_(std::move(clock)) {
  if (!client_) throw ArgumentError("client", "must be given");
  if (!clock_) throw ArgumentError("clock", "must be given");
}

QFuture<QStringList> FirebaseStoragePartitionBlobTransport::listBlobIds(const QString& documentUid,
                                                                        const QString& userUid,
                                                                        const QString& partitionId) {
  try {
    const QString prefix = partitionFolder(userUid, documentUid, partitionId) + u'/';
    std::shared_ptr<const StorageRestClient> client = client_;
    return boundedStorageCall<QStringList>(*clock_, [client, prefix] {
      return thenOn(QCoreApplication::instance(), listAll(client, prefix), [](const StorageListPage& listing) {
        QStringList ids;
        for (const QString& folder : listing.prefixes) ids.append(lastSegment(folder));
        return ids;
      });
    });
  } catch (...) {
    return QtFuture::makeExceptionalFuture<QStringList>(std::current_exception());
  }
}

QFuture<std::optional<QDateTime>> FirebaseStoragePartitionBlobTransport::blobCreatedAt(const QString& blobId,
                                                                                       const QString& documentUid,
                                                                                       const QString& userUid,
                                                                                       const QString& partitionId) {
  try {
    const QString name = partitionBlobFolder(userUid, documentUid, partitionId, blobId) + QStringLiteral("/0");
    std::shared_ptr<const StorageRestClient> client = client_;
    return boundedStorageCall<std::optional<QDateTime>>(*clock_, [client, name] {
      return thenOn(QCoreApplication::instance(), client->metadata(name),
                    [](const std::optional<StorageObjectMetadata>& metadata) -> std::optional<QDateTime> {
                      if (!metadata) return std::nullopt;
                      return metadata->timeCreated;
                    });
    });
  } catch (...) {
    return QtFuture::makeExceptionalFuture<std::optional<QDateTime>>(std::current_exception());
  }
}

QFuture<void> FirebaseStoragePartitionBlobTransport::deleteBlob(const QString& blobId, const QString& documentUid,
                                                                const QString& userUid, const QString& partitionId) {
  try {
    const QString folder = partitionBlobFolder(userUid, documentUid, partitionId, blobId) + u'/';
    std::shared_ptr<const StorageRestClient> client = client_;
    return boundedStorageCall<void>(*clock_, [client, folder] {
      return thenOn(QCoreApplication::instance(), listAll(client, folder),
                    [client, folder](const StorageListPage& listing) {
                      QStringList names;
                      for (const QString& item : listing.items) {
                        // Only objects directly in the folder.
                        if (item.startsWith(folder) && !item.mid(folder.size()).contains(u'/')) {
                          names.append(item.mid(folder.size()));
                        }
                      }
                      QStringList ordered = chunkNamesInDeleteOrder(names);
                      for (QString& name : ordered) name.prepend(folder);
                      return removeInOrder(client, std::move(ordered));
                    });
    });
  } catch (...) {
    return QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
}

}  // namespace pv
