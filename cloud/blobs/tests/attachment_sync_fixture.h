// A document on a temporary folder, open in a state container whose blob
// transport stores into the fake object storage, with an in-memory keychain
// for the document's binding and key. UI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFuture>

#include <memory>
#include <optional>
#include <string>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/tests/test_documents.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/blobs/blob_transfer.h"
#include "cloud/blobs/storage_access.h"
#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/blobs/storage_rest_client.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "cloud/testing/fake_object_storage.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"
#include "database/access/transactions/attachments.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "documents/encryption/encryption_state.h"

namespace pv::testsupport {

inline const SettableProvider<std::optional<QString>> attachmentSyncUser(QStringLiteral("attachmentSyncUser"),
                                                                         std::nullopt);

// The signed-in user from `user`, and the keychain, library and blob
// transport given.
inline std::vector<Override> attachmentSyncOverrides(const SettableProvider<std::optional<QString>>& user,
                                                     std::shared_ptr<const KeychainKeyValueStore> kv,
                                                     std::shared_ptr<const Sodium> sodium,
                                                     std::shared_ptr<BlobStorageTransport> transport) {
  return {
      Override::of(currentUserUidProvider,
                   ComputedProvider<std::optional<QString>>(QStringLiteral("currentUserUidProvider"),
                                                            [&user](Ref& ref) { return ref.watch(user); })),
      Override::of(keychainKeyValueStoreProvider,
                   ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                       QStringLiteral("keychainKeyValueStoreProvider"), [kv](Ref&) { return kv; })),
      Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                       QStringLiteral("sodiumProvider"),
                                       [sodium](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                                         return QtFuture::makeReadyFuture(sodium);
                                       })),
      Override::of(blobStorageTransportProvider,
                   ComputedProvider<std::shared_ptr<BlobStorageTransport>>(
                       QStringLiteral("blobStorageTransportProvider"), [transport](Ref&) { return transport; })),
  };
}

class AttachmentSyncFixture : public KeychainFixture {
 protected:
  static inline const QString kUser = QStringLiteral("u1");
  static inline const QString kDocument = QStringLiteral("0123456789abcdef0123456789abcdef");

  AttachmentSyncFixture() {
    *token = QString::fromStdString(storage.tokenFor("u1"));
    seed(*db);
    container.controller(documentManagerProvider).setSession({db, documentPath});
  }

  // A portfolio, an account and transaction 10, and the added-here baseline
  // taken (rows inserted bare count as received from another computer).
  void seed(AppDatabase& document) {
    exec(document, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec(document,
         "INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2)");
    exec(document,
         "INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1)");
    exec(document,
         "INSERT INTO transactions (id, account_id, date, type, state, amount, uid, updated_at) "
         "VALUES (10, 1, 1700000000, 0, 0, '-5', 't10', 1)");
    await(document.setSetting(QString::fromLatin1(kAttachmentAddedHereBaseline), QStringLiteral("1")));
  }

  static void exec(AppDatabase& document, const char* sql) {
    await(document.run<void>([sql = QString::fromUtf8(sql)](Connection& c) { c.prepare(sql).run(); }));
  }
  void exec(const char* sql) { exec(*db, sql); }

  // Signed in, the document bound to this computer for kDocument, and its
  // key held when `withKey`.
  void makeSynced(bool withKey = true) {
    container.set(attachmentSyncUser, std::optional<QString>(kUser));
    await(db->setSetting(QString(settingKeys::kSyncDocumentUid), kDocument));
    await(DocumentBinding(kv).mint(sodium, *db, kUser, kDocument));
    if (withKey) holdKey();
  }
  void holdKey() {
    await(SyncDekProvisioner(kUser, kDocument, sodium, kv).adoptDek(SecretBytes::copyOf(QByteArray(32, 'k')), 1));
  }

  [[nodiscard]] std::shared_ptr<DocumentAttachments> files() { return container.read(attachmentServiceProvider); }

  // The file in the attachments folder and its row, marked as added here.
  qint64 addHere(const QString& name, const QByteArray& bytes) {
    writeStored(name, bytes);
    return await(addAttachment(*db, name, QStringLiteral("application/pdf"), name, 10));
  }
  void writeStored(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(files()->directory());
    QFile file(files()->absolutePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  [[nodiscard]] TransactionAttachment row(qint64 id) {
    std::optional<TransactionAttachment> found = await(attachmentById(*db, id));
    EXPECT_TRUE(found.has_value());
    return found.value_or(TransactionAttachment{});
  }
  [[nodiscard]] QStringList held() { return await(attachmentUploadsAwaitingKey(*db)); }
  [[nodiscard]] std::optional<QString> setting(const QString& key) { return await(db->getSetting(key)); }

  // Every file below the synced folder, part files included.
  [[nodiscard]] QStringList syncedFiles() {
    QStringList found;
    const QDir root(QDir(files()->directory()).filePath(QStringLiteral(".synced")));
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
      for (const QString& name : QDir(root.filePath(folder)).entryList(QDir::Files | QDir::Hidden)) {
        found << folder + QLatin1Char('/') + name;
      }
    }
    return found;
  }

  template <class T>
  static T settled(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }, 120'000));
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) return future.result();
  }

  std::vector<Override> overrides() { return attachmentSyncOverrides(attachmentSyncUser, kv, sodium, transport); }

  testing::FakeObjectStorage storage;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<QString> token = std::make_shared<QString>();
  std::shared_ptr<StorageRestClient> client = std::make_shared<StorageRestClient>(
      RestStorageAccess{QUrl(storage.origin()), QString::fromStdString(storage.bucket()), true},
      [token = token] { return QtFuture::makeReadyFuture(std::optional<QString>(*token)); }, clock);
  std::shared_ptr<FirebaseStorageBlobTransport> transport =
      std::make_shared<FirebaseStorageBlobTransport>(client, clock);
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("ledger.pvdb");
  QString documentPath = QDir(documents.folder()).filePath(QStringLiteral("ledger.pvdb"));
  StateContainer container{overrides()};
};

}  // namespace pv::testsupport
