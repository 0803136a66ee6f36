#include "database/access/transactions/attachments.h"

#include <algorithm>

#include "core/error.h"
#include "database/access/stamped_rows.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"

namespace pv {
namespace {

std::vector<TransactionAttachment> attachmentsWhere(AppDatabase& db, TransactionContext& tx, const QString& where,
                                                    std::span<const SqlValue> arguments) {
  Statement select = tx.connection().prepare(QStringLiteral("SELECT * FROM transaction_attachments WHERE ") + where);
  select.bindAll(arguments);
  std::vector<TransactionAttachment> rows;
  while (select.step()) rows.push_back(db.transactionAttachments().map(select.row()));
  return rows;
}

QByteArray fromBase64(const std::optional<QString>& text) {
  return QByteArray::fromBase64(text.value_or(QString()).toLatin1());
}

QString toBase64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

void storeAwaiting(AppDatabase& db, TransactionContext& tx, const QStringList& uids) {
  const QString key = QString::fromLatin1(kAttachmentUploadsAwaitingKey);
  if (uids.isEmpty()) {
    db.clearSetting(tx, key);
  } else {
    db.setSetting(tx, key, uids.join(QLatin1Char(',')));
  }
}

}  // namespace

std::optional<TransactionAttachment> attachmentById(AppDatabase& db, TransactionContext& tx, qint64 id) {
  Statement select = tx.connection().prepare("SELECT * FROM transaction_attachments WHERE id = ?");
  select.bind(1, id);
  if (!select.step()) return std::nullopt;
  return db.transactionAttachments().map(select.row());
}

QFuture<std::optional<TransactionAttachment>> attachmentById(AppDatabase& db, qint64 id) {
  return db.transaction<std::optional<TransactionAttachment>>(
      [&db, id](TransactionContext& tx) { return attachmentById(db, tx, id); });
}

std::optional<BlobRef> blobRefOf(const TransactionAttachment& row) {
  if (!row.blobId.has_value()) return std::nullopt;
  if (!row.blobContentLength || !row.blobWrapV || !row.blobWrapNonce || !row.blobWrappedKey || !row.blobBaseNonce) {
    throw StateError("transaction_attachments.blob_id: set without the other blob columns");
  }
  return BlobRef{.blobId = *row.blobId,
                 .contentLength = *row.blobContentLength,
                 .contentType = row.blobContentType.value_or(QString()),
                 .wrapVersion = *row.blobWrapV,
                 .wrapNonce = fromBase64(row.blobWrapNonce),
                 .wrappedKey = fromBase64(row.blobWrappedKey),
                 .baseNonce = fromBase64(row.blobBaseNonce)};
}

qint64 addAttachmentRow(AppDatabase& db, TransactionContext& tx, const QString& fileName,
                        const std::optional<QString>& mimeType, const QString& storedName, qint64 transactionId) {
  TransactionAttachmentsCompanion row = TransactionAttachmentsCompanion::insert(fileName, storedName);
  row.transactionId = std::optional<qint64>(transactionId);
  if (mimeType.has_value()) row.mimeType = *mimeType;
  return insertStamped(db, tx, db.transactionAttachments(), std::move(row));
}

qint64 addAttachment(AppDatabase& db, TransactionContext& tx, const QString& fileName,
                     const std::optional<QString>& mimeType, const QString& storedName, qint64 transactionId) {
  const qint64 id = addAttachmentRow(db, tx, fileName, mimeType, storedName, transactionId);
  const std::optional<TransactionAttachment> row = attachmentById(db, tx, id);
  if (row.has_value() && row->uid.has_value() && !row->uid->isEmpty()) {
    db.setSetting(tx, attachmentAddedHereSettingKey(*row->uid), QStringLiteral("1"));
  }
  return id;
}

QFuture<qint64> addAttachment(AppDatabase& db, QString fileName, std::optional<QString> mimeType, QString storedName,
                              qint64 transactionId) {
  return db.transaction<qint64>([&db, fileName = std::move(fileName), mimeType = std::move(mimeType),
                                 storedName = std::move(storedName), transactionId](TransactionContext& tx) {
    return addAttachment(db, tx, fileName, mimeType, storedName, transactionId);
  });
}

void deleteAttachment(AppDatabase& db, TransactionContext& tx, qint64 attachmentId) {
  softDeleteRowStamped(db, tx, db.transactionAttachments(), attachmentId);
}

QFuture<void> deleteAttachment(AppDatabase& db, qint64 attachmentId) {
  return db.transaction<void>([&db, attachmentId](TransactionContext& tx) { deleteAttachment(db, tx, attachmentId); });
}

std::optional<QString> attachmentStoredPath(AppDatabase& db, TransactionContext& tx, qint64 attachmentId) {
  const std::optional<TransactionAttachment> row = attachmentById(db, tx, attachmentId);
  if (!row.has_value()) return std::nullopt;
  return row->storedPath;
}

QFuture<std::optional<QString>> attachmentStoredPath(AppDatabase& db, qint64 attachmentId) {
  return db.transaction<std::optional<QString>>(
      [&db, attachmentId](TransactionContext& tx) { return attachmentStoredPath(db, tx, attachmentId); });
}

QString attachmentAddedHereSettingKey(const QString& attachmentUid) {
  return QString::fromLatin1(kAttachmentAddedHerePrefix) + attachmentUid;
}

bool attachmentWasAddedHere(AppDatabase& db, TransactionContext& tx, const std::optional<QString>& attachmentUid) {
  if (!attachmentUid.has_value()) return false;
  return db.getSetting(tx, attachmentAddedHereSettingKey(*attachmentUid)).has_value();
}

QFuture<bool> attachmentWasAddedHere(AppDatabase& db, std::optional<QString> attachmentUid) {
  return db.transaction<bool>([&db, attachmentUid = std::move(attachmentUid)](TransactionContext& tx) {
    return attachmentWasAddedHere(db, tx, attachmentUid);
  });
}

void takeAttachmentAddedHereBaseline(AppDatabase& db, TransactionContext& tx, const StoredNameTest& isSafeStoredName) {
  const QString baseline = QString::fromLatin1(kAttachmentAddedHereBaseline);
  if (db.getSetting(tx, baseline).has_value()) return;
  for (const TransactionAttachment& row :
       attachmentsWhere(db, tx, QStringLiteral("deleted_at IS NULL AND blob_id IS NULL"), {})) {
    if (!row.uid.has_value() || row.uid->isEmpty() || !isSafeStoredName(row.storedPath)) continue;
    db.setSetting(tx, attachmentAddedHereSettingKey(*row.uid), QStringLiteral("1"));
  }
  db.setSetting(tx, baseline, QStringLiteral("1"));
}

QFuture<void> takeAttachmentAddedHereBaseline(AppDatabase& db, StoredNameTest isSafeStoredName) {
  return db.transaction<void>([&db, isSafeStoredName = std::move(isSafeStoredName)](TransactionContext& tx) {
    takeAttachmentAddedHereBaseline(db, tx, isSafeStoredName);
  });
}

void setAttachmentBlobRef(AppDatabase& db, TransactionContext& tx, qint64 attachmentId, const BlobRef& ref) {
  TransactionAttachmentsCompanion changes;
  changes.blobId = std::optional<QString>(ref.blobId);
  changes.blobContentLength = std::optional<qint64>(ref.contentLength);
  changes.blobContentType = std::optional<QString>(ref.contentType);
  changes.blobWrapV = std::optional<qint64>(ref.wrapVersion);
  changes.blobWrapNonce = std::optional<QString>(toBase64(ref.wrapNonce));
  changes.blobWrappedKey = std::optional<QString>(toBase64(ref.wrappedKey));
  changes.blobBaseNonce = std::optional<QString>(toBase64(ref.baseNonce));
  updateRowWithStamp(db, tx, db.transactionAttachments(), attachmentId, std::move(changes));
}

QFuture<void> setAttachmentBlobRef(AppDatabase& db, qint64 attachmentId, BlobRef ref) {
  return db.transaction<void>([&db, attachmentId, ref = std::move(ref)](TransactionContext& tx) {
    setAttachmentBlobRef(db, tx, attachmentId, ref);
  });
}

bool setAttachmentBlobRefIfAbsent(AppDatabase& db, TransactionContext& tx, qint64 attachmentId, const BlobRef& ref) {
  return tx.transaction([&](TransactionContext& inner) {
    const std::optional<TransactionAttachment> row = attachmentById(db, inner, attachmentId);
    if (!row.has_value() || row->deletedAt.has_value() || row->blobId.has_value()) return false;
    setAttachmentBlobRef(db, inner, attachmentId, ref);
    return true;
  });
}

QFuture<bool> setAttachmentBlobRefIfAbsent(AppDatabase& db, qint64 attachmentId, BlobRef ref) {
  return db.transaction<bool>([&db, attachmentId, ref = std::move(ref)](TransactionContext& tx) {
    return setAttachmentBlobRefIfAbsent(db, tx, attachmentId, ref);
  });
}

std::vector<TransactionAttachment> attachmentsWithUids(AppDatabase& db, TransactionContext& tx,
                                                       const std::set<QString>& uids) {
  std::vector<TransactionAttachment> rows;
  const std::vector<QString> all(uids.begin(), uids.end());
  for (std::span<const QString> chunk : internal::inListChunks(std::span<const QString>(all))) {
    std::vector<SqlValue> arguments(chunk.begin(), chunk.end());
    std::vector<TransactionAttachment> found =
        attachmentsWhere(db, tx,
                         QStringLiteral("deleted_at IS NULL AND uid IN (") + internal::placeholders(chunk.size()) +
                             QLatin1Char(')'),
                         arguments);
    std::ranges::move(found, std::back_inserter(rows));
  }
  return rows;
}

QFuture<std::vector<TransactionAttachment>> attachmentsWithUids(AppDatabase& db, std::set<QString> uids) {
  return db.transaction<std::vector<TransactionAttachment>>(
      [&db, uids = std::move(uids)](TransactionContext& tx) { return attachmentsWithUids(db, tx, uids); });
}

QStringList attachmentUidsOfIds(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids) {
  QStringList uids;
  for (std::span<const qint64> chunk : internal::inListChunks(ids)) {
    for (const TransactionAttachment& row :
         attachmentsWhere(db, tx, QStringLiteral("id IN (") + internal::placeholders(chunk.size()) + QLatin1Char(')'),
                          internal::idValues(chunk))) {
      if (row.uid.has_value()) uids.append(*row.uid);
    }
  }
  return uids;
}

QFuture<QStringList> attachmentUidsOfIds(AppDatabase& db, std::vector<qint64> ids) {
  return db.transaction<QStringList>(
      [&db, ids = std::move(ids)](TransactionContext& tx) { return attachmentUidsOfIds(db, tx, ids); });
}

QStringList attachmentUploadsAwaitingKey(AppDatabase& db, TransactionContext& tx) {
  const std::optional<QString> stored = db.getSetting(tx, QString::fromLatin1(kAttachmentUploadsAwaitingKey));
  QStringList uids;
  if (!stored.has_value() || stored->isEmpty()) return uids;
  for (const QString& uid : stored->split(QLatin1Char(','))) {
    if (!uids.contains(uid)) uids.append(uid);
  }
  return uids;
}

QFuture<QStringList> attachmentUploadsAwaitingKey(AppDatabase& db) {
  return db.transaction<QStringList>([&db](TransactionContext& tx) { return attachmentUploadsAwaitingKey(db, tx); });
}

void holdAttachmentUploadsForKey(AppDatabase& db, TransactionContext& tx, const QStringList& uids) {
  tx.transaction([&](TransactionContext& inner) {
    QStringList awaiting = attachmentUploadsAwaitingKey(db, inner);
    for (const QString& uid : uids) {
      if (!awaiting.contains(uid)) awaiting.append(uid);
    }
    if (!awaiting.isEmpty()) storeAwaiting(db, inner, awaiting);
  });
}

QFuture<void> holdAttachmentUploadsForKey(AppDatabase& db, QStringList uids) {
  return db.transaction<void>(
      [&db, uids = std::move(uids)](TransactionContext& tx) { holdAttachmentUploadsForKey(db, tx, uids); });
}

void releaseAttachmentUploads(AppDatabase& db, TransactionContext& tx, const QStringList& uids) {
  tx.transaction([&](TransactionContext& inner) {
    QStringList awaiting = attachmentUploadsAwaitingKey(db, inner);
    awaiting.removeIf([&uids](const QString& uid) { return uids.contains(uid); });
    storeAwaiting(db, inner, awaiting);
  });
}

QFuture<void> releaseAttachmentUploads(AppDatabase& db, QStringList uids) {
  return db.transaction<void>(
      [&db, uids = std::move(uids)](TransactionContext& tx) { releaseAttachmentUploads(db, tx, uids); });
}

}  // namespace pv
