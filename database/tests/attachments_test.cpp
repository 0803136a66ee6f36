// Attachment rows, their added-here marks, blob references and the uploads
// waiting for the key.
#include "database/access/transactions/attachments.h"

#include <gtest/gtest.h>

#include <thread>

#include "database/engine/state_error.h"
#include "database/schema/attachment_files.h"
#include "stamped_document.h"

namespace pv {
namespace {

class Attachments : public testing::StampedDocument {
 protected:
  Attachments() { addTransaction(1, QStringLiteral("t1"), 1); }

  // A raw row; an empty blob id stores NULL.
  qint64 rawAttachment(const QString& uid, const QString& storedPath, bool deleted = false,
                       const QString& blobId = {}) {
    exec(QStringLiteral("INSERT INTO transaction_attachments (transaction_id, file_name, stored_path, uid, "
                        "updated_at, deleted_at, blob_id, blob_content_length, blob_wrap_v, blob_wrap_nonce, "
                        "blob_wrapped_key, blob_base_nonce) VALUES (1, 'f', ?, ?, 1, ?, ?, 3, 1, 'AA==', 'AQ==', "
                        "'Ag==')"),
         {storedPath, uid, deleted ? SqlValue(qint64{5}) : SqlValue(SqlNull{}),
          blobId.isEmpty() ? SqlValue(SqlNull{}) : SqlValue(blobId)});
    return *integer(QStringLiteral("SELECT max(id) FROM transaction_attachments"));
  }

  std::optional<QString> setting(const QString& key) {
    return text(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
  }

  TransactionAttachment row(qint64 id) {
    return db->run<TransactionAttachment>([this, id](Connection& c) {
        Statement select = c.prepare("SELECT * FROM transaction_attachments WHERE id = ?");
        select.bind(1, id);
        EXPECT_TRUE(select.step());
        return db->transactionAttachments().map(select.row());
      }).result();
  }

  const BlobRef ref{.blobId = QStringLiteral("b1"),
                    .contentLength = 42,
                    .contentType = QStringLiteral("image/png"),
                    .wrapVersion = 2,
                    .wrapNonce = QByteArray("\x01\x02", 2),
                    .wrappedKey = QByteArray("key"),
                    .baseNonce = QByteArray("\xff", 1)};
};

TEST_F(Attachments, AddMarksTheFileAsAddedHereAndDeleteKeepsTheRowAndItsStamp) {
  const qint64 id = addAttachment(*db, QStringLiteral("bill.pdf"), std::nullopt, QStringLiteral("bill.pdf"), 1).result();
  const TransactionAttachment added = row(id);
  ASSERT_TRUE(added.uid.has_value());
  EXPECT_EQ(setting(attachmentAddedHereSettingKey(*added.uid)), QStringLiteral("1"));
  EXPECT_EQ(attachmentAddedHereSettingKey(QStringLiteral("u")), QStringLiteral("attachment.addedHere.u"));
  EXPECT_EQ(added.updatedAt, StoredMoment(1000));
  EXPECT_EQ(added.mimeType, QString()) << "no type keeps the column's default";
  EXPECT_FALSE(added.blobId.has_value());

  clock.advance(std::chrono::seconds(5));
  deleteAttachment(*db, id).waitForFinished();
  const TransactionAttachment deleted = row(id);
  EXPECT_TRUE(deleted.deletedAt.has_value());
  EXPECT_EQ(deleted.updatedAt, added.updatedAt);
  EXPECT_EQ(attachmentStoredPath(*db, id).result(), QStringLiteral("bill.pdf"));
  EXPECT_EQ(attachmentStoredPath(*db, 99).result(), std::nullopt);
}

TEST_F(Attachments, AddedHereHoldsForAnyValueOfTheMark) {
  exec("INSERT INTO settings (key, value) VALUES ('attachment.addedHere.u2', '')");
  EXPECT_FALSE(attachmentWasAddedHere(*db, std::nullopt).result());
  EXPECT_FALSE(attachmentWasAddedHere(*db, QStringLiteral("u1")).result());
  EXPECT_TRUE(attachmentWasAddedHere(*db, QStringLiteral("u2")).result());
}

TEST_F(Attachments, BaselineMarksLiveUnuploadedRowsWithSafeNamesOnce) {
  rawAttachment(QStringLiteral("plain"), QStringLiteral("a.pdf"));
  rawAttachment(QStringLiteral("gone"), QStringLiteral("b.pdf"), true);
  rawAttachment(QStringLiteral("blob"), QStringLiteral("c.pdf"), false, QStringLiteral("b1"));
  rawAttachment(QStringLiteral("escape"), QStringLiteral("../../.ssh/id_rsa"));
  takeAttachmentAddedHereBaseline(*db, isPlainStoredName).waitForFinished();
  EXPECT_EQ(setting(QStringLiteral("attachment.addedHere.plain")), QStringLiteral("1"));
  for (const char* skipped : {"gone", "blob", "escape"}) {
    EXPECT_FALSE(setting(attachmentAddedHereSettingKey(QString::fromLatin1(skipped))).has_value()) << skipped;
  }
  EXPECT_EQ(setting(QStringLiteral("attachment.addedHere.baseline")), QStringLiteral("1"));

  rawAttachment(QStringLiteral("later"), QStringLiteral("d.pdf"));
  takeAttachmentAddedHereBaseline(*db, isPlainStoredName).waitForFinished();
  EXPECT_FALSE(setting(QStringLiteral("attachment.addedHere.later")).has_value()) << "the pass runs once";
}

TEST_F(Attachments, BlobRefIsWrittenOnlyOnALiveRowWithoutOne) {
  const qint64 live = rawAttachment(QStringLiteral("a"), QStringLiteral("a.pdf"));
  const qint64 deleted = rawAttachment(QStringLiteral("b"), QStringLiteral("b.pdf"), true);
  const qint64 uploaded = rawAttachment(QStringLiteral("c"), QStringLiteral("c.pdf"), false, QStringLiteral("old"));
  for (const qint64 id : {qint64{99}, deleted, uploaded}) {
    EXPECT_FALSE(setAttachmentBlobRefIfAbsent(*db, id, ref).result()) << id;
  }
  EXPECT_FALSE(row(deleted).blobId.has_value());
  EXPECT_EQ(row(uploaded).blobId, QStringLiteral("old"));

  EXPECT_TRUE(setAttachmentBlobRefIfAbsent(*db, live, ref).result());
  const TransactionAttachment written = row(live);
  EXPECT_EQ(written.blobWrapNonce, QStringLiteral("AQI="));
  EXPECT_EQ(written.updatedAt, StoredMoment(1000));
  EXPECT_EQ(blobRefOf(written), ref);
  EXPECT_FALSE(setAttachmentBlobRefIfAbsent(*db, live, ref).result()) << "a reference is never replaced";
}

TEST_F(Attachments, BlobRefReadsBackFromTheColumns) {
  TransactionAttachment row;
  EXPECT_EQ(blobRefOf(row), std::nullopt);
  row.blobId = QStringLiteral("b");
  row.blobContentLength = 3;
  row.blobWrapV = 1;
  row.blobWrapNonce = QStringLiteral("AA==");
  row.blobWrappedKey = QStringLiteral("AQ==");
  row.blobBaseNonce = QStringLiteral("Ag==");
  const std::optional<BlobRef> read = blobRefOf(row);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->contentType, QString()) << "a NULL content type";
  EXPECT_EQ(read->baseNonce, QByteArray("\x02", 1));
  row.blobWrappedKey = std::nullopt;
  EXPECT_THROW((void)blobRefOf(row), StateError);
}

TEST_F(Attachments, UidsAndRowsAreLookedUpByIdAndUid) {
  const qint64 a = rawAttachment(QStringLiteral("a"), QStringLiteral("a.pdf"));
  const qint64 b = rawAttachment(QStringLiteral("b"), QStringLiteral("b.pdf"), true);
  QStringList uids = attachmentUidsOfIds(*db, {a, b, 77}).result();
  uids.sort();
  EXPECT_EQ(uids, (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "soft-deleted rows too";
  const std::vector<TransactionAttachment> live =
      attachmentsWithUids(*db, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("z")}).result();
  ASSERT_EQ(live.size(), 1U);
  EXPECT_EQ(live[0].id, a);
}

TEST_F(Attachments, AwaitingUploadsAreHeldAndReleasedInOrder) {
  const QString key = QStringLiteral("blob.attachmentUploadsAwaitingKey");
  exec("INSERT INTO settings (key, value) VALUES ('blob.attachmentUploadsAwaitingKey', '')");
  EXPECT_TRUE(attachmentUploadsAwaitingKey(*db).result().isEmpty()) << "an empty text";

  holdAttachmentUploadsForKey(*db, {QStringLiteral("u1"), QStringLiteral("u2")}).waitForFinished();
  holdAttachmentUploadsForKey(*db, {QStringLiteral("u2")}).waitForFinished();
  EXPECT_EQ(setting(key), QStringLiteral("u1,u2"));
  releaseAttachmentUploads(*db, {QStringLiteral("u1")}).waitForFinished();
  EXPECT_EQ(setting(key), QStringLiteral("u2"));
  releaseAttachmentUploads(*db, {QStringLiteral("u2")}).waitForFinished();
  EXPECT_FALSE(setting(key).has_value());
  holdAttachmentUploadsForKey(*db, {}).waitForFinished();
  EXPECT_FALSE(setting(key).has_value()) << "nothing to hold writes nothing";
}

TEST_F(Attachments, ConcurrentHoldsAndReleasesLoseNoUpload) {
  std::vector<std::thread> calls;
  for (int i = 0; i < 40; ++i) {
    calls.emplace_back([this, i] {
      holdAttachmentUploadsForKey(*db, {QStringLiteral("u%1").arg(i), QStringLiteral("gone%1").arg(i)})
          .waitForFinished();
      releaseAttachmentUploads(*db, {QStringLiteral("gone%1").arg(i)}).waitForFinished();
    });
  }
  for (std::thread& call : calls) call.join();
  const QStringList awaiting = attachmentUploadsAwaitingKey(*db).result();
  EXPECT_EQ(awaiting.size(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(awaiting.contains(QStringLiteral("u%1").arg(i))) << i;
}

}  // namespace
}  // namespace pv
