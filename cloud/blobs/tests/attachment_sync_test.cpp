#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "cloud/blobs/attachment_sync.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <functional>
#include <utility>
#include <vector>

#include "cloud/blobs/attachment_blob_sync.h"
#include "cloud/blobs/tests/attachment_sync_fixture.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using StorageFault = testing::FakeObjectStorage::Fault;
using Storage = testing::FakeObjectStorage;

class AttachmentSyncTest : public testsupport::AttachmentSyncFixture {
 protected:
  // A row as another computer's sync brings it: blob columns, no mark.
  qint64 addFromElsewhere(qint64 id, const QString& uid, const QString& blobId, qint64 length) {
    testsupport::await(db->run<void>([=](Connection& c) {
      Statement insert = c.prepare(
          "INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, mime_type, uid, "
          "updated_at, blob_id, blob_content_length, blob_content_type, blob_wrap_v, blob_wrap_nonce, "
          "blob_wrapped_key, blob_base_nonce) VALUES (?, 10, 'far.pdf', 'far.pdf', 'application/pdf', ?, 1, ?, ?, "
          "'application/pdf', 2, 'AAAA', 'AAAA', 'AAAA')");
      insert.bind(1, id);
      insert.bind(2, uid);
      insert.bind(3, blobId);
      insert.bind(4, length);
      insert.run();
    }));
    return id;
  }

  [[nodiscard]] AttachmentFetchResult fetch(qint64 id) {
    return settled(fetchAttachmentIfMissing(container, row(id)));
  }

  // Turns an attachment uploaded here into one that came from elsewhere:
  // its mark goes, while a file of that name stays in the folder.
  void forgetAddedHere(qint64 id) { testsupport::await(db->clearSetting(attachmentAddedHereSettingKey(*row(id).uid))); }
};

TEST_F(AttachmentSyncTest, TheQueueRunsTasksOneAtATimeInOrderAndAFailureDoesNotStopIt) {
  AttachmentUploadQueue queue;
  std::vector<int> order;
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  QFuture<void> first = queue.run([&] {
    order.push_back(1);
    return gate->future();
  });
  QFuture<void> second = queue.run([&]() -> QFuture<void> {
    order.push_back(2);
    throw std::runtime_error("refused");
  });
  QFuture<void> third = queue.run([&] {
    order.push_back(3);
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(std::runtime_error("failed")));
  });
  QFuture<void> fourth = queue.run([&] {
    order.push_back(4);
    return QtFuture::makeReadyFuture();
  });
  ASSERT_TRUE(testsupport::spinUntil([&] { return !order.empty(); }));
  EXPECT_EQ(order, std::vector<int>{1}) << "the second waits for the first";
  gate->finish();
  settled(fourth);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(failureOf(second) != nullptr && failureOf(third) != nullptr) << "each caller gets its own outcome";
  EXPECT_EQ(failureOf(fourth), nullptr);
}

TEST_F(AttachmentSyncTest, AttachmentsAddedWithoutTheKeyAreHeldAndUploadedOnceItIsHeld) {
  makeSynced(/*withKey=*/false);
  const qint64 a = addHere(QStringLiteral("a.pdf"), "first file");
  const qint64 b = addHere(QStringLiteral("b.pdf"), "second file");
  settled(uploadNewAttachments({a, b}, container, kUser));
  EXPECT_EQ(held(), (QStringList{*row(a).uid, *row(b).uid}));
  EXPECT_EQ(storage.requests(Storage::kUpload), 0);

  holdKey();
  settled(uploadPendingAttachments(container));
  for (const qint64 id : {a, b}) {
    const TransactionAttachment uploaded = row(id);
    ASSERT_TRUE(uploaded.blobId.has_value());
    EXPECT_EQ(uploaded.blobContentLength, QFile(files()->absolutePath(uploaded.storedPath)).size());
    EXPECT_EQ(uploaded.blobContentType, QStringLiteral("application/pdf"));
    EXPECT_EQ(uploaded.blobWrapV, 2);
  }
  EXPECT_EQ(setting(QString::fromLatin1(kAttachmentUploadsAwaitingKey)), std::nullopt) << "the setting is cleared";
}

TEST_F(AttachmentSyncTest, NewAttachmentsThatCannotUploadNowAreHeldAndTheNextRunOfHeldUploadsTakesThem) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::size_t uploadedNow;  // the first ones of the call
  };
  // The key, once held, stays in the keychain: its case comes first.
  const Case cases[] = {
      {"the key is not held", [&] { makeSynced(/*withKey=*/false); }, 0},
      {"the document is not synced",
       [&] { container.set(testsupport::attachmentSyncUser, std::optional<QString>(kUser)); }, 0},
      {"the file is not bound here",
       [&] {
         container.set(testsupport::attachmentSyncUser, std::optional<QString>(kUser));
         testsupport::await(db->setSetting(QString(settingKeys::kSyncDocumentUid), kDocument));
       },
       0},
      {"the second upload fails",
       [&] {
         makeSynced(/*withKey=*/false);
         storage.failRequest(2, StorageFault{StorageFault::Kind::status, 503}, Storage::kUpload);
       },
       1},
  };
  bool keyHeld = false;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh document for each case; the keychain stays.
    const QString name = QStringLiteral("case%1.pvdb").arg(++n);
    db = documents.open(name.toLatin1().constData());
    seed(*db);
    documentPath = QDir(documents.folder()).filePath(name);
    container.controller(documentManagerProvider).setSession({db, documentPath});
    container.set(testsupport::attachmentSyncUser, std::optional<QString>());
    c.setUp();

    std::vector<qint64> ids;
    QStringList uids;
    for (int i = 0; i < 3; ++i) {
      ids.push_back(addHere(QStringLiteral("n%1.pdf").arg(i), QByteArray("new ") + QByteArray::number(i)));
      uids << *row(ids.back()).uid;
    }
    settled(uploadNewAttachments(ids, container, kUser));
    EXPECT_EQ(held(), uids.mid(qsizetype(c.uploadedNow)));
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(row(ids[i]).blobId.has_value(), i < c.uploadedNow);

    // Synced, bound and keyed now: the run after the next pull uploads them.
    makeSynced(/*withKey=*/false);
    if (!std::exchange(keyHeld, true)) holdKey();
    settled(uploadPendingAttachments(container));
    for (const qint64 id : ids) EXPECT_TRUE(row(id).blobId.has_value());
    EXPECT_EQ(setting(QString::fromLatin1(kAttachmentUploadsAwaitingKey)), std::nullopt);
  }
}

TEST_F(AttachmentSyncTest, EachHeldUidIsUploadedOrReleasedByWhatBecameOfItsRow) {
  makeSynced();
  struct Case {
    const char* what;
    std::function<void(qint64 id)> meanwhile;
    bool uploaded;
    bool staysHeld;
  };
  const std::vector<Case> cases = {
      // First in the setting: its upload meets the failing request.
      {"the upload fails on the network",
       [&](qint64) { storage.failNext(StorageFault{StorageFault::Kind::status, 503}, 1, Storage::kUpload); }, false,
       true},
      {"the attachment was deleted", [&](qint64 id) { testsupport::await(deleteAttachment(*db, id)); }, false, false},
      {"the file has disappeared", [&](qint64 id) { QFile::remove(files()->absolutePath(row(id).storedPath)); }, false,
       false},
      {"it has a blob already",
       [&](qint64 id) {
         testsupport::await(setAttachmentBlobRef(*db, id, BlobRef{QStringLiteral("kept"), 3, {}, 2, "n", "k", "b"}));
       },
       false, false},
      {"nothing happened to it", [](qint64) {}, true, false},
  };
  std::vector<qint64> ids;
  QStringList uids;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ids.push_back(addHere(QStringLiteral("f%1.pdf").arg(i), QByteArray("content ") + QByteArray::number(int(i))));
    uids << *row(ids.back()).uid;
  }
  testsupport::await(holdAttachmentUploadsForKey(*db, uids));
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].meanwhile(ids[i]);

  settled(uploadPendingAttachments(container));
  EXPECT_EQ(storage.requests(Storage::kUpload), 2) << "the failing one and the untouched one";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const TransactionAttachment now = row(ids[i]);
    if (cases[i].uploaded) {
      ASSERT_TRUE(now.blobId.has_value());
      EXPECT_NE(*now.blobId, QStringLiteral("kept"));
    } else {
      EXPECT_TRUE(!now.blobId.has_value() || *now.blobId == QStringLiteral("kept"));
    }
    EXPECT_EQ(held().contains(uids[int(i)]), cases[i].staysHeld);
  }
}

TEST_F(AttachmentSyncTest, AnUploadQueuedBeforeAnotherDocumentIsOpenedIsSkipped) {
  makeSynced();
  const qint64 id = addHere(QStringLiteral("a.pdf"), "bytes");
  // Holds the queue until the other document is open.
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  (void)container.read(attachmentUploadQueueProvider)->run([gate] { return gate->future(); });
  QFuture<void> upload = uploadNewAttachments({id}, container, kUser);

  std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  container.controller(documentManagerProvider).setSession({other, QDir(documents.folder()).filePath("other.pvdb")});
  gate->finish();
  settled(upload);

  container.controller(documentManagerProvider).setSession({db, documentPath});
  EXPECT_FALSE(row(id).blobId.has_value());
  EXPECT_TRUE(held().isEmpty());
  EXPECT_EQ(storage.requests(), 0);
}

TEST_F(AttachmentSyncTest, UploadsStillQueuedWhenTheirContainerGoesNeverStart) {
  makeSynced();
  const qint64 id = addHere(QStringLiteral("a.pdf"), "bytes");
  // As at quit: the container goes while its queue still holds tasks, and
  // the event loop runs on.
  auto leaving = std::make_unique<StateContainer>(overrides());
  leaving->controller(documentManagerProvider).setSession({db, documentPath});
  leaving->set(testsupport::attachmentSyncUser, std::optional<QString>(kUser));
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  (void)leaving->read(attachmentUploadQueueProvider)->run([gate] { return gate->future(); });
  QFuture<void> upload = uploadNewAttachments({id}, *leaving, kUser);
  QFuture<void> pending = uploadPendingAttachments(*leaving);
  leaving.reset();
  gate->finish();
  settled(upload);
  settled(pending);
  EXPECT_TRUE(pending.isCanceled());
  EXPECT_FALSE(row(id).blobId.has_value());
  EXPECT_EQ(storage.requests(), 0);
}

TEST_F(AttachmentSyncTest, AnAttachmentWithABlobIsNotUploadedAgain) {
  makeSynced();
  const qint64 id = addHere(QStringLiteral("a.pdf"), "bytes");
  settled(uploadNewAttachments({id}, container, kUser));
  const std::optional<QString> first = row(id).blobId;
  ASSERT_TRUE(first.has_value());
  const int uploads = storage.requests(Storage::kUpload);
  settled(uploadNewAttachments({id}, container, kUser));
  EXPECT_EQ(row(id).blobId, first);
  EXPECT_EQ(storage.requests(Storage::kUpload), uploads);
}

TEST_F(AttachmentSyncTest, AnAttachmentDeletedDuringItsUploadKeepsNoReferenceAndItsBlobIsDiscarded) {
  makeSynced();
  const qint64 id = addHere(QStringLiteral("a.pdf"), "bytes");
  storage.failNext(StorageFault{StorageFault::Kind::hang}, 1, Storage::kUpload);
  QFuture<void> upload = uploadNewAttachments({id}, container, kUser);
  ASSERT_TRUE(testsupport::spinUntil([&] { return storage.requests(Storage::kUpload) == 1; }, 60'000));
  testsupport::await(deleteAttachment(*db, id));
  storage.releaseHangs();
  settled(upload);
  EXPECT_FALSE(row(id).blobId.has_value());
  EXPECT_TRUE(testsupport::spinUntil([&] { return storage.objectNames().empty(); }, 60'000)) << "the blob is discarded";
}

TEST_F(AttachmentSyncTest, AnAttachmentAddedHereOpensFromItsFileAndOneFromElsewhereIsDownloadedOnce) {
  makeSynced();
  const qint64 id = addHere(QStringLiteral("bill.pdf"), "the bill");
  settled(uploadNewAttachments({id}, container, kUser));
  ASSERT_TRUE(row(id).blobId.has_value());

  const AttachmentFetchResult here = fetch(id);
  ASSERT_TRUE(std::holds_alternative<AttachmentAvailable>(here));
  EXPECT_EQ(std::get<AttachmentAvailable>(here).path, files()->absolutePath(QStringLiteral("bill.pdf")));
  EXPECT_EQ(storage.requests(Storage::kDownload), 0);

  forgetAddedHere(id);
  const AttachmentFetchResult first = fetch(id);
  ASSERT_TRUE(std::holds_alternative<AttachmentAvailable>(first));
  const QString synced = std::get<AttachmentAvailable>(first).path;
  EXPECT_NE(synced, files()->absolutePath(QStringLiteral("bill.pdf"))) << "a file of that name is never used";
  QFile copy(synced);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("the bill"));
  EXPECT_EQ(storage.requests(Storage::kDownload), 1);

  const AttachmentFetchResult second = fetch(id);
  ASSERT_TRUE(std::holds_alternative<AttachmentAvailable>(second));
  EXPECT_EQ(std::get<AttachmentAvailable>(second).path, synced);
  EXPECT_EQ(storage.requests(Storage::kDownload), 1) << "the synced copy is reused";
}

TEST_F(AttachmentSyncTest, WithoutTheUserOrTheKeyOnlyAnAttachmentAddedHereOpens) {
  makeSynced(/*withKey=*/false);
  const qint64 here = addHere(QStringLiteral("here.pdf"), "here");
  const qint64 far = addFromElsewhere(50, QStringLiteral("f50"), QStringLiteral("blob50"), 40);
  writeStored(QStringLiteral("far.pdf"), "a file of the same name");
  struct Case {
    bool signedIn;
    qint64 id;
    std::function<bool(const AttachmentFetchResult&)> expected;
  };
  const auto available = [](const AttachmentFetchResult& r) { return std::holds_alternative<AttachmentAvailable>(r); };
  const Case cases[] = {
      {false, here, available},
      {true, here, available},
      {false, far,
       [](const AttachmentFetchResult& r) {
         return std::holds_alternative<AttachmentFetchFailed>(r) &&
                std::get<AttachmentFetchFailed>(r).reason == QStringLiteral("signed out");
       }},
      {true, far, [](const AttachmentFetchResult& r) { return std::holds_alternative<AttachmentNeedsKey>(r); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "signed in " << c.signedIn << ", row " << c.id);
    container.set(testsupport::attachmentSyncUser, c.signedIn ? std::optional<QString>(kUser) : std::nullopt);
    EXPECT_TRUE(c.expected(fetch(c.id)));
  }
  EXPECT_EQ(storage.requests(), 0);
}

TEST_F(AttachmentSyncTest, BadInputEndsAsItsFetchResultAndLeavesTheSyncedFolderEmpty) {
  makeSynced();
  const qint64 missing = addHere(QStringLiteral("gone.pdf"), "x");
  QFile::remove(files()->absolutePath(QStringLiteral("gone.pdf")));
  // Uploaded, then its stored chunk overwritten.
  const qint64 damaged = addHere(QStringLiteral("damaged.pdf"), "soon damaged");
  settled(uploadNewAttachments({damaged}, container, kUser));
  ASSERT_TRUE(row(damaged).blobId.has_value());
  forgetAddedHere(damaged);
  storage.putObject("sync_blobs/u1/" + kDocument.toStdString() + "/" + row(damaged).blobId->toStdString() + "/0",
                    std::string(40, 'x'));
  const qint64 unplain = addFromElsewhere(61, QStringLiteral("f61"), QStringLiteral("../../escape"), 40);
  const qint64 deleted = addHere(QStringLiteral("deleted.pdf"), "x");
  testsupport::await(deleteAttachment(*db, deleted));
  TransactionAttachment never;
  never.id = 999;

  struct Case {
    const char* what;
    std::function<AttachmentFetchResult()> run;
    AttachmentFetchResult expected;
  };
  const Case cases[] = {
      {"a missing file", [&] { return fetch(missing); },
       AttachmentFetchFailed{QStringLiteral("no copy of this file is held and none was uploaded")}},
      {"a damaged blob", [&] { return fetch(damaged); },
       AttachmentFetchFailed{QStringLiteral("the download or its decryption failed")}},
      {"a blob id that is not plain", [&] { return fetch(unplain); },
       AttachmentFetchFailed{QStringLiteral("the blob id is not a plain id")}},
      {"a deleted row", [&] { return fetch(deleted); }, AttachmentRowGone{}},
      {"a row that never was", [&] { return settled(fetchAttachmentIfMissing(container, never)); },
       AttachmentRowGone{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AttachmentFetchResult got = c.run();
    ASSERT_EQ(got.index(), c.expected.index());
    if (const auto* failed = std::get_if<AttachmentFetchFailed>(&got)) {
      EXPECT_EQ(failed->reason, std::get<AttachmentFetchFailed>(c.expected).reason);
    }
  }
  EXPECT_TRUE(syncedFiles().isEmpty()) << syncedFiles().join(QLatin1Char(',')).toStdString();
}

TEST_F(AttachmentSyncTest, AnAttachmentDeletedDuringItsDownloadIsGoneAndLeavesNoSyncedCopy) {
  makeSynced();
  const qint64 id = addHere(QStringLiteral("bill.pdf"), "the bill");
  settled(uploadNewAttachments({id}, container, kUser));
  forgetAddedHere(id);
  storage.failNext(StorageFault{StorageFault::Kind::hang}, 1, Storage::kDownload);
  QFuture<AttachmentFetchResult> fetched = fetchAttachmentIfMissing(container, row(id));
  ASSERT_TRUE(testsupport::spinUntil([&] { return storage.requests(Storage::kDownload) == 1; }, 60'000));
  testsupport::await(deleteAttachment(*db, id));
  storage.releaseHangs();
  EXPECT_TRUE(std::holds_alternative<AttachmentRowGone>(settled(fetched)));
  EXPECT_TRUE(syncedFiles().isEmpty());
}

}  // namespace
}  // namespace pv
