// The row side of attachments: adding and soft-deleting
// `transaction_attachments` rows, the marks of files added on this computer,
// the blob reference of a row and the uploads that wait for the key.
//
// Each operation has two forms: one over the caller's open transaction, and
// one that opens its own and returns a future. Failures throw (DatabaseError
// from SQLite, StateError for a row whose blob columns do not form a
// reference).
// Its futures finish on the document's database worker thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "database/tables/transaction_attachments_table.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// The reference of one encrypted blob, as the blob columns keep it.
struct BlobRef {
  QString blobId{};
  qint64 contentLength = 0;
  QString contentType{};
  qint64 wrapVersion = 0;
  QByteArray wrapNonce{};
  QByteArray wrappedKey{};
  QByteArray baseNonce{};
  friend bool operator==(const BlobRef&, const BlobRef&) = default;
};

// The document's attachments folder as the paste uses it. Implemented by the
// document session; copies into one folder run one after another.
class AttachmentService {
 public:
  virtual ~AttachmentService() = default;
  // The folder "attachments" beside the document file.
  [[nodiscard]] virtual QString directory() const = 0;
  // Copies the file at `absolutePath` into the folder under a free name and
  // gives that stored name. The copy runs off the calling thread, so a
  // database worker may wait for it.
  [[nodiscard]] virtual QFuture<QString> copyIn(const QString& absolutePath) = 0;
};

// The setting keys of the added-here marks and of the awaiting uploads.
inline constexpr const char* kAttachmentAddedHerePrefix = "attachment.addedHere.";
inline constexpr const char* kAttachmentAddedHereBaseline = "attachment.addedHere.baseline";
inline constexpr const char* kAttachmentUploadsAwaitingKey = "blob.attachmentUploadsAwaitingKey";

// None without blob_id; the empty text for a NULL content type. Throws
// StateError when blob_id is set and another needed column is NULL.
[[nodiscard]] std::optional<BlobRef> blobRefOf(const TransactionAttachment& row);

// Live or soft-deleted; none without such row.
[[nodiscard]] std::optional<TransactionAttachment> attachmentById(AppDatabase& db, TransactionContext& tx, qint64 id);
[[nodiscard]] QFuture<std::optional<TransactionAttachment>> attachmentById(AppDatabase& db, qint64 id);

// The row alone: one stamped insert; added_at and uid take their defaults.
qint64 addAttachmentRow(AppDatabase& db, TransactionContext& tx, const QString& fileName,
                        const std::optional<QString>& mimeType, const QString& storedName, qint64 transactionId);
// The row and its added-here mark.
qint64 addAttachment(AppDatabase& db, TransactionContext& tx, const QString& fileName,
                     const std::optional<QString>& mimeType, const QString& storedName, qint64 transactionId);
[[nodiscard]] QFuture<qint64> addAttachment(AppDatabase& db, QString fileName, std::optional<QString> mimeType,
                                            QString storedName, qint64 transactionId);

// deleted_at = the stamp; updated_at and the file stay.
void deleteAttachment(AppDatabase& db, TransactionContext& tx, qint64 attachmentId);
QFuture<void> deleteAttachment(AppDatabase& db, qint64 attachmentId);

// Live or soft-deleted; none without such row.
[[nodiscard]] std::optional<QString> attachmentStoredPath(AppDatabase& db, TransactionContext& tx,
                                                          qint64 attachmentId);
[[nodiscard]] QFuture<std::optional<QString>> attachmentStoredPath(AppDatabase& db, qint64 attachmentId);

[[nodiscard]] QString attachmentAddedHereSettingKey(const QString& attachmentUid);

// False for none; else whether the mark exists, whatever its value.
[[nodiscard]] bool attachmentWasAddedHere(AppDatabase& db, TransactionContext& tx,
                                          const std::optional<QString>& attachmentUid);
[[nodiscard]] QFuture<bool> attachmentWasAddedHere(AppDatabase& db, std::optional<QString> attachmentUid);

// Once per document: marks the live rows without a blob whose stored name
// `isSafeStoredName` accepts, then sets the baseline; a pass that fails
// leaves the baseline unset and runs again next time.
using StoredNameTest = std::function<bool(const QString&)>;
void takeAttachmentAddedHereBaseline(AppDatabase& db, TransactionContext& tx, const StoredNameTest& isSafeStoredName);
QFuture<void> takeAttachmentAddedHereBaseline(AppDatabase& db, StoredNameTest isSafeStoredName);

// Writes the seven blob columns whatever the row's state.
void setAttachmentBlobRef(AppDatabase& db, TransactionContext& tx, qint64 attachmentId, const BlobRef& ref);
QFuture<void> setAttachmentBlobRef(AppDatabase& db, qint64 attachmentId, BlobRef ref);

// Only on a live row without blob_id; whether it wrote.
bool setAttachmentBlobRefIfAbsent(AppDatabase& db, TransactionContext& tx, qint64 attachmentId, const BlobRef& ref);
[[nodiscard]] QFuture<bool> setAttachmentBlobRefIfAbsent(AppDatabase& db, qint64 attachmentId, BlobRef ref);

// Live rows only, in no fixed order.
[[nodiscard]] std::vector<TransactionAttachment> attachmentsWithUids(AppDatabase& db, TransactionContext& tx,
                                                                     const std::set<QString>& uids);
[[nodiscard]] QFuture<std::vector<TransactionAttachment>> attachmentsWithUids(AppDatabase& db,
                                                                              std::set<QString> uids);

// Live or soft-deleted rows; rows without uid give nothing.
[[nodiscard]] QStringList attachmentUidsOfIds(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids);
[[nodiscard]] QFuture<QStringList> attachmentUidsOfIds(AppDatabase& db, std::vector<qint64> ids);

// The awaiting set in stored order, without repeats. The writers read and
// write the setting in one transaction, so concurrent holds and releases
// lose nothing.
[[nodiscard]] QStringList attachmentUploadsAwaitingKey(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<QStringList> attachmentUploadsAwaitingKey(AppDatabase& db);
void holdAttachmentUploadsForKey(AppDatabase& db, TransactionContext& tx, const QStringList& uids);
QFuture<void> holdAttachmentUploadsForKey(AppDatabase& db, QStringList uids);
void releaseAttachmentUploads(AppDatabase& db, TransactionContext& tx, const QStringList& uids);
QFuture<void> releaseAttachmentUploads(AppDatabase& db, QStringList uids);

}  // namespace pv
