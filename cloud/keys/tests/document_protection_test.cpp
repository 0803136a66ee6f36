#include "cloud/keys/services/document_protection_service.h"

#include <gtest/gtest.h>

#include <QFile>

#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/tests/enable_flow_fixture.h"
#include "database/access/accounts/accounts.h"
#include "database/access/document_protection_flag.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tests/qt_printing.h"
#include "documents/encryption/document_encryption_service.h"

namespace pv {
namespace {

using testsupport::awaited;

const QString kCloudDoc = QStringLiteral("0123456789abcdef0123456789abcdef");

class Protection : public testsupport::EnableFlowFixture {
 protected:
  // A document with a key-slot sidecar beside it or none, a cloud uid or
  // none, and the binding minted here or not.
  AppDatabase& documentOf(const QString& name, bool sidecar, bool synced, bool bound) {
    AppDatabase& document = openDocument(name);
    if (sidecar) {
      QFile keys(DocumentEncryptionService::pvKeysPath(*document.path()));
      EXPECT_TRUE(keys.open(QIODevice::WriteOnly));
    }
    if (synced) awaited(document.setSetting(QString(settingKeys::kSyncDocumentUid), kCloudDoc));
    if (bound) awaited(binding->mint(sodium, document, kUid, kCloudDoc));
    return document;
  }
  [[nodiscard]] bool reconcile(AppDatabase& document, const std::optional<QString>& path) {
    return awaited(service.reconcile(kUid, document, deviceId, path));
  }
  [[nodiscard]] DocumentMaterializationService joiner(AppDatabase& document) {
    return DocumentMaterializationService(sodium, document, binding, std::make_shared<const DocumentLocationStore>(mine.kv),
                                          clock);
  }
  template <class T>
  [[nodiscard]] T scalar(AppDatabase& document, const char* sql) {
    return awaited(document.run<T>([sql](Connection& connection) -> T {
      Statement statement = connection.prepare(sql);
      EXPECT_TRUE(statement.step());
      if constexpr (std::is_same_v<T, bool>) {
        return statement.row().type(0) == SqlType::null;
      } else {
        return statement.row().integer(0);
      }
    }));
  }

  std::shared_ptr<const DocumentBinding> binding = std::make_shared<const DocumentBinding>(mine.kv);
  DocumentProtectionService service{binding};
};

TEST_F(Protection, OnlyAnEncryptedSyncedAndBoundDocumentIsMarkedOnce) {
  struct Case {
    const char* what;
    bool sidecar, synced, bound, withPath;
    bool marked;
  };
  const Case cases[] = {
      {"encrypted, synced and bound", true, true, true, true, true},
      {"plain", false, true, true, true, false},
      {"not synced", true, false, false, true, false},
      {"bound on no device here", true, true, false, true, false},
      {"no path", true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppDatabase& document = documentOf(QString::fromLatin1(c.what) + ".pvdb", c.sidecar, c.synced, c.bound);
    const std::optional<QString> path = c.withPath ? document.path() : std::nullopt;
    EXPECT_EQ(reconcile(document, path), c.marked);
    EXPECT_FALSE(reconcile(document, path));
    EXPECT_EQ(awaited(liveDocumentProtections(document)).size(), c.marked ? 1U : 0U);
  }
}

TEST_F(Protection, AReconcileThatFailsGivesFalse) {
  AppDatabase& document = documentOf(QStringLiteral("locked.pvdb"), true, true, true);
  mine.secrets->failReads = true;
  EXPECT_FALSE(reconcile(document, document.path()));
  mine.secrets->failReads = false;
  EXPECT_TRUE(awaited(liveDocumentProtections(document)).empty());
}

TEST_F(Protection, JoiningFillsOnlyAnEmptyLedgerAndOnlyOnce) {
  AppDatabase& full = openDocument(QStringLiteral("full.pvdb"));
  awaited(addAccount(full, NewAccount{.name = QStringLiteral("Checking")}));
  const auto keychainBefore = mine.items();
  EXPECT_EQ(awaited(joiner(full).join(kCloudDoc, kUid)), DocumentJoinResult(DocumentJoinRefusedNotEmpty{}));
  EXPECT_FALSE(setting(full, QString(settingKeys::kSyncDocumentUid)).has_value());
  EXPECT_FALSE(setting(full, QString(settingKeys::kSyncAccountUid)).has_value());
  EXPECT_EQ(mine.items(), keychainBefore);

  AppDatabase& empty = openDocument(QStringLiteral("empty.pvdb"));
  awaited(empty.setSetting(settingKeys::lastSyncedAt(kCloudDoc), QStringLiteral("99")));
  EXPECT_EQ(awaited(joiner(empty).join(kCloudDoc, kUid)), DocumentJoinResult(DocumentJoined{}));
  EXPECT_EQ(setting(empty, QString(settingKeys::kSyncDocumentUid)), kCloudDoc);
  EXPECT_EQ(setting(empty, QString(settingKeys::kSyncAccountUid)), kUid);
  EXPECT_EQ(setting(empty, settingKeys::lastSyncedAt(kCloudDoc)), QStringLiteral("0"));
  EXPECT_EQ(setting(empty, settingKeys::lastSyncedAtRecordUid(kCloudDoc)), QString());
  EXPECT_EQ(setting(empty, settingKeys::lastSyncedAtFloor(kCloudDoc)), QStringLiteral("0"));
  EXPECT_TRUE(scalar<bool>(empty, "SELECT uid FROM portfolios WHERE id = 1"));
  EXPECT_EQ(scalar<qint64>(empty, "SELECT updated_at FROM portfolios WHERE id = 1"), 0);
  EXPECT_TRUE(awaited(binding->matches(empty, kUid, kCloudDoc)));
  const auto locations = awaited(DocumentLocationStore(mine.kv).readAll(kUid));
  ASSERT_EQ(locations.count(kCloudDoc), 1U);
  EXPECT_EQ(locations.at(kCloudDoc), (DocumentLocation{*empty.path(), DocumentLocationOrigin::joined, kNow}));

  EXPECT_EQ(awaited(joiner(empty).join(kCloudDoc, kUid)), DocumentJoinResult(DocumentJoinAlreadyBoundLocally{}));
}

// The binding's keychain half comes first: a failure there leaves the file
// naming no cloud document, so a rerun finishes the join.
TEST_F(Protection, AJoinWhoseKeychainWriteFailsCanBeRunAgain) {
  AppDatabase& empty = openDocument(QStringLiteral("empty.pvdb"));
  mine.secrets->failWritesOf(QString::fromLatin1(kBindingNonceItem));
  EXPECT_ANY_THROW((void)awaited(joiner(empty).join(kCloudDoc, kUid)));
  mine.secrets->failWritesOf(QString());
  EXPECT_FALSE(setting(empty, QString(settingKeys::kSyncDocumentUid)).has_value());
  EXPECT_FALSE(setting(empty, QString(settingKeys::kSyncAccountUid)).has_value());
  EXPECT_EQ(awaited(joiner(empty).join(kCloudDoc, kUid)), DocumentJoinResult(DocumentJoined{}));
  EXPECT_TRUE(awaited(binding->matches(empty, kUid, kCloudDoc)));
}

TEST(SignerNotice, NamesTheSignerFromTheRingOrThatDevice) {
  DeviceEnrollmentRecord known;
  known.deviceId = QStringLiteral("abcdef123456");
  known.model = QStringLiteral("Pixel 8");
  known.name = QStringLiteral("Phone");
  EXPECT_EQ(signerDeviceWords({known}, known.deviceId), QStringLiteral("Phone (…123456)"));
  EXPECT_EQ(signerDeviceWords({known}, QStringLiteral("gone")), QStringLiteral("that device"));
  EXPECT_EQ(signerNotVerifiedLine(QStringLiteral("that device")),
            QStringLiteral("This device found a newer document list, but it is signed by that device, which this "
                           "install hasn't verified yet. Verify that device from your sync ring, then sync again."));
  EXPECT_TRUE(signerNotVerifiedLines(QStringLiteral("X")).startsWith(signerNotVerifiedLine(QStringLiteral("X")) + u'\n'));
}

}  // namespace
}  // namespace pv
