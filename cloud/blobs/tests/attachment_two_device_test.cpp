// An attachment added on one computer reaches the other with the record
// sync and opens there from its blob.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/blobs/tests/attachment_sync_fixture.h"
#include "cloud/testing/two_device_harness.h"

namespace pv {
namespace {

using testing::SyncDevice;
using testing::SyncWorld;

const QString kTwoDeviceUser = QString::fromLatin1(testing::kHarnessUser);
const QString kTwoDeviceDocument = QString::fromLatin1(testing::kHarnessDocumentUid);

// One computer: its document open in a state container of its own, with
// its own keychain holding the binding and the document's key.
class AttachmentComputer {
 public:
  AttachmentComputer(SyncDevice& device, const std::shared_ptr<const KeychainKeyValueStore>& kv,
           const std::shared_ptr<const Sodium>& sodium, const std::shared_ptr<BlobStorageTransport>& transport)
      : device_(device), container_(testsupport::attachmentSyncOverrides(user_, kv, sodium, transport)) {
    // The harness owns the database.
    std::shared_ptr<AppDatabase> db(&device.db(), [](AppDatabase*) {});
    container_.controller(documentManagerProvider)
        .setSession({db, QDir(device.setup().folder).filePath(QStringLiteral("doc.pvdb"))});
    container_.set(user_, std::optional<QString>(kTwoDeviceUser));
    testsupport::await(db->setSetting(QString(settingKeys::kSyncDocumentUid), kTwoDeviceDocument));
    testsupport::await(DocumentBinding(kv).mint(sodium, *db, kTwoDeviceUser, kTwoDeviceDocument));
    testsupport::await(SyncDekProvisioner(kTwoDeviceUser, kTwoDeviceDocument, sodium, kv)
                           .adoptDek(SecretBytes::copyOf(device.setup().dek), device.setup().dekVersion));
  }

  [[nodiscard]] StateContainer& state() { return container_; }
  [[nodiscard]] AppDatabase& db() { return device_.db(); }
  [[nodiscard]] std::shared_ptr<DocumentAttachments> files() { return container_.read(attachmentServiceProvider); }

 private:
  const SettableProvider<std::optional<QString>> user_{QStringLiteral("computerUser"), std::nullopt};
  SyncDevice& device_;
  StateContainer container_;
};

class AttachmentTwoDeviceTest : public testsupport::KeychainFixture {
 protected:
  AttachmentTwoDeviceTest() {
    *token = QString::fromStdString(storage.tokenFor("u1"));
    client = std::make_shared<StorageRestClient>(
        RestStorageAccess{QUrl(storage.origin()), QString::fromStdString(storage.bucket()), true},
        [token = token] { return QtFuture::makeReadyFuture(std::optional<QString>(*token)); }, clock);
    transport = std::make_shared<FirebaseStorageBlobTransport>(client, clock);
    onA = std::make_unique<AttachmentComputer>(a, std::make_shared<const KeychainKeyValueStore>(store()), sodium,
                                               transport);
    auto kvB = std::make_shared<const KeychainKeyValueStore>(keychainB, channels,
                                                             std::make_shared<SyncIdentityWipeState>());
    onB = std::make_unique<AttachmentComputer>(b, kvB, sodium, transport);
  }

  template <class T>
  static T settled(QFuture<T> future) {
    EXPECT_TRUE(testsupport::spinUntil([&] { return future.isFinished(); }, 120'000));
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) return future.result();
  }

  testing::FakeObjectStorage storage;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<QString> token = std::make_shared<QString>();
  std::shared_ptr<StorageRestClient> client;
  std::shared_ptr<FirebaseStorageBlobTransport> transport;
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<testsupport::ScriptedKeychain> keychainB = std::make_shared<testsupport::ScriptedKeychain>();
  SyncWorld world;
  SyncDevice& a = world.addDevice(QStringLiteral("device-a"));
  SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
  std::unique_ptr<AttachmentComputer> onA;
  std::unique_ptr<AttachmentComputer> onB;
};

TEST_F(AttachmentTwoDeviceTest, AnAttachmentAddedOnOneComputerOpensOnTheOtherDownloadedOnceThenReused) {
  a.pull();
  a.push();
  b.pull();
  const QString account = a.createAccount(QStringLiteral("Cash"));
  const QString tx = a.createTransaction(account, QStringLiteral("lunch"));
  const qint64 txId =
      std::get<qint64>(a.value(QStringLiteral("SELECT id FROM transactions WHERE uid = ?"), {tx}).value());

  const QByteArray bytes(1500000, 'r');  // more than one chunk
  QDir().mkpath(onA->files()->directory());
  QFile file(onA->files()->absolutePath(QStringLiteral("receipt.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  const qint64 id = testsupport::await(
      addAttachment(onA->db(), QStringLiteral("receipt.pdf"), QStringLiteral("application/pdf"),
                    QStringLiteral("receipt.pdf"), txId));
  settled(uploadNewAttachments({id}, onA->state(), kTwoDeviceUser));
  const std::optional<TransactionAttachment> sent = testsupport::await(attachmentById(onA->db(), id));
  ASSERT_TRUE(sent.has_value() && sent->blobId.has_value());

  a.push();
  b.pull();
  const std::optional<SqlValue> received =
      b.value(QStringLiteral("SELECT id FROM transaction_attachments WHERE uid = ?"), {*sent->uid});
  ASSERT_TRUE(received.has_value());
  const std::optional<TransactionAttachment> row =
      testsupport::await(attachmentById(onB->db(), std::get<qint64>(*received)));
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->blobId, sent->blobId);

  const int downloadsBefore = storage.requests(testing::FakeObjectStorage::kDownload);
  const AttachmentFetchResult first = settled(fetchAttachmentIfMissing(onB->state(), *row));
  ASSERT_TRUE(std::holds_alternative<AttachmentAvailable>(first));
  const QString path = std::get<AttachmentAvailable>(first).path;
  EXPECT_TRUE(path.startsWith(onB->files()->directory()));
  QFile copy(path);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), bytes);
  EXPECT_EQ(storage.requests(testing::FakeObjectStorage::kDownload), downloadsBefore + 2) << "two chunks, once";

  const AttachmentFetchResult second = settled(fetchAttachmentIfMissing(onB->state(), *row));
  ASSERT_TRUE(std::holds_alternative<AttachmentAvailable>(second));
  EXPECT_EQ(std::get<AttachmentAvailable>(second).path, path);
  EXPECT_EQ(storage.requests(testing::FakeObjectStorage::kDownload), downloadsBefore + 2)
      << "the synced copy is reused";
}

}  // namespace
}  // namespace pv
