// Joining a synced document into a fresh file, through the document manager
// over temporary documents and a keychain in memory.
#include "app/state/state_container.h"
#include "cloud/sync/wiring/synced_join.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <vector>

#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "core/tests/test_application.h"
#include "documents/commands/document_commands.h"
#include "documents/commands/file_panels.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/wiped_key.h"
#include "documents/tests/manager_fixture.h"
#include "keychain/memory_secret_store.h"
#include "cloud/store/firestore_rest_client.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/sync_service.h"
#include "cloud/testing/two_device_harness.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace pv {
namespace {

const QString kDoc = QStringLiteral("cloud-doc-0123456789");
const QString kUser = QStringLiteral("user-1");
const char* const kNotEmptyLine =
    "That file already has data in it — Join needs a genuinely empty document. Pick a brand-new file name.";

// Answers the save panel with the next scripted path; records the names it
// was offered.
class ScriptedPanels final : public FilePanels {
 public:
  std::optional<QString> pickFileToOpen() override { return std::nullopt; }
  std::optional<QString> pickSaveLocation(const QString& suggestedName) override {
    offered.push_back(suggestedName);
    return answer;
  }
  std::optional<QString> answer;
  std::vector<QString> offered;
};

// Fails every write once told to.
class FailingWrites final : public MemorySecretStore {
 public:
  QFuture<void> write(const QString& name, const QString& secret) override {
    if (failing) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("keychain is locked")));
    return MemorySecretStore::write(name, secret);
  }
  bool failing = false;
};

class SyncedJoinTest : public testsupport::ManagerFixture {
 protected:
  void startWith(const std::optional<QString>& open = std::nullopt, OpenOptions options = {}) {
    testsupport::ensureApplication();
    std::vector<Override> all = overrides();
    const std::shared_ptr<const KeychainKeyValueStore> store = kv;
    all.push_back(Override::of(keychainKeyValueStoreProvider,
                               ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                                   QStringLiteral("keychainKeyValueStoreProvider"), [store](Ref&) { return store; })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(documentManagerOf(*container_).defaultDocumentChain());
    if (open) {
      ASSERT_EQ(failureText(wait(manager().openDocument(*open, std::move(options)))), "");
    }
  }

  SyncedJoinOutcome join(SyncedJoinOptions options = {}, const QString& documentUid = kDoc) {
    QFuture<SyncedJoinOutcome> joined = joinSyncedDocument(*container_, panels, documentUid, kUser, std::move(options));
    EXPECT_EQ(failureText(wait(joined)), "");
    return joined.result();
  }

  [[nodiscard]] std::optional<QString> openSetting(const QString& key) {
    QFuture<std::optional<QString>> read = session().database->getSetting(key);
    wait(read);
    return read.result();
  }
  [[nodiscard]] std::optional<DocumentMeta> recentOf(const QString& path) {
    for (const DocumentMeta& meta : recents()) {
      if (meta.path == path) return meta;
    }
    return std::nullopt;
  }

  ScriptedPanels panels;
  std::shared_ptr<FailingWrites> secrets = std::make_shared<FailingWrites>();
  std::shared_ptr<const KeychainKeyValueStore> kv =
      std::make_shared<const KeychainKeyValueStore>(secrets, HostChannels{}, std::make_shared<SyncIdentityWipeState>());
};

TEST(SyncedJoinWords, ShortUidsAndEachOutcomesLine) {
  EXPECT_EQ(shortDocumentUid(QStringLiteral("abc")), QStringLiteral("abc"));
  EXPECT_EQ(shortDocumentUid(QStringLiteral("12345678")), QStringLiteral("12345678"));
  EXPECT_EQ(shortDocumentUid(QStringLiteral("123456789")), QStringLiteral("12345678"));

  struct Case {
    SyncedJoinOutcome outcome;
    std::optional<QString> line;
  };
  const std::vector<Case> cases = {
      {SyncedJoinDone{}, std::nullopt},
      {SyncedJoinCancelled{}, std::nullopt},
      {SyncedJoinFileExists{}, QString::fromUtf8(kNotEmptyLine)},
      {SyncedJoinNotEmpty{}, QString::fromUtf8(kNotEmptyLine)},
      {SyncedJoinAlreadyBound{},
       QStringLiteral("That file is already bound to a different synced document — pick a brand-new file name.")},
      {SyncedJoinFailed{std::make_exception_ptr(DocumentIsOpenException(QStringLiteral("/a.pvdb")))},
       QStringLiteral("You can't replace the document that is open now. Choose a different name, or close this "
                      "document first.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome.index());
    EXPECT_EQ(syncedJoinFailureLine(c.outcome), c.line);
  }
  // An unclassified failure names the action.
  const std::optional<QString> other =
      syncedJoinFailureLine(SyncedJoinFailed{std::make_exception_ptr(std::runtime_error("boom"))});
  ASSERT_TRUE(other.has_value());
  EXPECT_TRUE(other->startsWith(QStringLiteral("Couldn't join this document. "))) << other->toStdString();
}

TEST_F(SyncedJoinTest, TheSuggestedNameCutsLongUidsAndACancelledPanelChangesNothing) {
  const QString notes = file("notes.pvdb");
  makeDocument(notes);
  startWith(notes);
  EXPECT_TRUE(std::holds_alternative<SyncedJoinCancelled>(join({}, QStringLiteral("12345678"))));
  EXPECT_TRUE(std::holds_alternative<SyncedJoinCancelled>(join({}, QStringLiteral("123456789abc"))));
  // A uid is never a way out of the folder.
  EXPECT_TRUE(std::holds_alternative<SyncedJoinCancelled>(join({}, QStringLiteral("../a/b.c\\xyz"))));
  EXPECT_EQ(panels.offered,
            (std::vector<QString>{QStringLiteral("joined-12345678.pvdb"), QStringLiteral("joined-12345678.pvdb"),
                                  QStringLiteral("joined-___a_b_c.pvdb")}));
  EXPECT_EQ(session().path, notes);
  EXPECT_EQ(settingOf(notes, QStringLiteral("test.marker")), QStringLiteral("made"));
  EXPECT_EQ(reporter_->errors, 0);
}

TEST_F(SyncedJoinTest, ABareNameBesideAnExistingDocumentIsRefusedAndLeavesItAlone) {
  const QString notes = file("notes.pvdb");
  makeDocument(notes);
  startWith();
  const DocumentSession before = session();
  panels.answer = file("notes");
  const SyncedJoinOutcome outcome = join();
  EXPECT_TRUE(std::holds_alternative<SyncedJoinFileExists>(outcome));
  EXPECT_EQ(syncedJoinFailureLine(outcome), QString::fromUtf8(kNotEmptyLine));
  EXPECT_EQ(session(), before);
  EXPECT_FALSE(QFileInfo::exists(file("notes")));
  EXPECT_EQ(settingOf(notes, QStringLiteral("test.marker")), QStringLiteral("made"));
}

TEST_F(SyncedJoinTest, ANameWithItsExtensionReplacesTheFileAndItsCompanionsWithAFreshBoundDocument) {
  const QString notes = file("notes.pvdb");
  makeDocument(notes);
  for (const QString& extra : {notes + QStringLiteral("-wal"), notes + QStringLiteral("-shm"),
                               DocumentBackupService::sidecarPath(notes)}) {
    QFile companion(extra);
    ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
    companion.write("old");
  }
  startWith();
  panels.answer = notes;
  const SyncedJoinOutcome outcome = join();
  ASSERT_TRUE(std::holds_alternative<SyncedJoinDone>(outcome));
  EXPECT_EQ(syncedJoinFailureLine(outcome), std::nullopt);
  EXPECT_EQ(session().path, notes);
  EXPECT_EQ(openSetting(QStringLiteral("test.marker")), std::nullopt);
  EXPECT_EQ(openSetting(QStringLiteral("sync.documentUid")), kDoc);
  EXPECT_EQ(openSetting(QStringLiteral("sync.accountUid")), kUser);
  EXPECT_FALSE(QFileInfo::exists(DocumentBackupService::sidecarPath(notes)));
  EXPECT_EQ(reporter_->errors, 0);
}

TEST_F(SyncedJoinTest, ANameWithAnotherExtensionIsUsedAsItStands) {
  startWith();
  panels.answer = file("notes.txt");
  EXPECT_TRUE(std::holds_alternative<SyncedJoinDone>(join()));
  EXPECT_EQ(session().path, file("notes.txt"));
  EXPECT_FALSE(QFileInfo::exists(file("notes.txt.pvdb")));
}

TEST_F(SyncedJoinTest, TheOpenDocumentsPathIsRefusedWithTheManagersWordsAndItStaysOpen) {
  const QString notes = file("notes.pvdb");
  makeDocument(notes);
  startWith(notes);
  panels.answer = notes;
  const SyncedJoinOutcome outcome = join();
  ASSERT_TRUE(std::holds_alternative<SyncedJoinFailed>(outcome));
  EXPECT_EQ(syncedJoinFailureLine(outcome),
            QStringLiteral(
                "You can't replace the document that is open now. Choose a different name, or close this document first."));
  EXPECT_EQ(session().path, notes);
  EXPECT_EQ(openSetting(QStringLiteral("test.marker")), QStringLiteral("made"));
  EXPECT_EQ(reporter_->errors, 1);
}

TEST_F(SyncedJoinTest, AFailureOnceTheNewFileIsOpenLeavesItOpenAndSaysSo) {
  startWith();
  secrets->failing = true;
  panels.answer = file("fresh.pvdb");
  const SyncedJoinOutcome outcome = join();
  ASSERT_TRUE(std::holds_alternative<SyncedJoinFailed>(outcome));
  const std::optional<QString> line = syncedJoinFailureLine(outcome);
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->startsWith(QStringLiteral("Couldn't join this document. "))) << line->toStdString();
  EXPECT_EQ(session().path, file("fresh.pvdb"));
  EXPECT_EQ(reporter_->errors, 1);
}

TEST_F(SyncedJoinTest, UnbindingStripsTheReplacedFileAndItsRecentsEntryAndWipesTheKeyCopy) {
  const QString old = file("old.pvdb");
  const QByteArray key(32, '\x07');
  makeSealedDocument(old, key);
  {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forEncryptedFile(old, key, databaseServices());
    ASSERT_EQ(failureText(wait(db->setSetting(QStringLiteral("sync.documentUid"), kDoc))), "");
    wait(db->close());
  }
  OpenOptions withKey;
  withKey.documentKey = key;
  startWith(old, withKey);
  ASSERT_TRUE(recentOf(old).has_value());
  ASSERT_EQ(recentOf(old)->documentUid, kDoc);

  std::shared_ptr<const ReplacedDocumentFile> held;
  SyncedJoinOptions options;
  options.unbindReplacedFile = true;
  options.captured = [&held](const std::shared_ptr<const ReplacedDocumentFile>& file) { held = file; };
  panels.answer = file("joined.pvdb");
  ASSERT_TRUE(std::holds_alternative<SyncedJoinDone>(join(std::move(options))));

  EXPECT_EQ(session().path, file("joined.pvdb"));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->path, old);
  ASSERT_NE(held->key, nullptr);
  EXPECT_EQ(held->key->bytes(), QByteArray(32, '\0'));
  EXPECT_EQ(registry_->clearedFileSides, std::vector<QString>{kDoc});
  {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forEncryptedFile(old, key, databaseServices());
    QFuture<std::optional<QString>> read = db->getSetting(QStringLiteral("sync.documentUid"));
    wait(read);
    wait(db->close());
    EXPECT_EQ(read.result(), std::nullopt);
  }
  ASSERT_TRUE(recentOf(old).has_value());
  EXPECT_EQ(recentOf(old)->documentUid, std::nullopt);
  EXPECT_EQ(reporter_->errors, 0);
}

TEST_F(SyncedJoinTest, AnOpenDocumentBoundElsewhereIsNeitherCapturedNorUnbound) {
  const QString old = file("old.pvdb");
  makeDocument(old);
  setSettingOf(old, QStringLiteral("sync.documentUid"), QStringLiteral("another-doc"));
  startWith(old);
  bool told = false;
  SyncedJoinOptions options;
  options.unbindReplacedFile = true;
  options.captured = [&told](const std::shared_ptr<const ReplacedDocumentFile>&) { told = true; };
  panels.answer = file("joined.pvdb");
  ASSERT_TRUE(std::holds_alternative<SyncedJoinDone>(join(std::move(options))));
  EXPECT_FALSE(told);
  EXPECT_TRUE(registry_->clearedFileSides.empty());
  EXPECT_EQ(settingOf(old, QStringLiteral("sync.documentUid")), QStringLiteral("another-doc"));
}

// Device A syncs the document; this computer joins it into a fresh file and
// its first pull brings A's rows.
TEST_F(SyncedJoinTest, TheJoinedDocumentPullsTheOtherDevicesRows) {
  testing::SyncWorld world;
  testing::SyncDevice& other = world.addDevice(QStringLiteral("device-a"));
  // The default portfolio syncs once it is edited; the account hangs from it.
  other.set(QStringLiteral("portfolios"), QString::fromLatin1(testing::kHarnessPortfolioUid), QStringLiteral("name"),
            QStringLiteral("Household"));
  other.createAccount(QStringLiteral("Chequing"));
  ASSERT_GT(other.push(), 0);

  startWith();
  panels.answer = file("joined.pvdb");
  const QString documentUid = QString::fromLatin1(testing::kHarnessDocumentUid);
  QFuture<SyncedJoinOutcome> joined =
      joinSyncedDocument(*container_, panels, documentUid, QString::fromLatin1(testing::kHarnessUser));
  ASSERT_EQ(failureText(wait(joined)), "");
  ASSERT_TRUE(std::holds_alternative<SyncedJoinDone>(joined.result()));

  const testing::DeviceSetup setup = world.setupFor(QStringLiteral("device-b"));
  auto netClock = std::make_shared<FakeClock>();
  const QString token = setup.token;
  auto transport = std::make_shared<PollingRestCloudTransport>(
      FirestoreRestClient(RestFirestoreAccess{QUrl(setup.storeOrigin), QString::fromLatin1(testing::kHarnessProject), true},
                          [token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }, netClock),
      [](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("device-b"))); },
      PollingPolicy{PollingPolicy::kInterval, netClock});
  const std::shared_ptr<AppDatabase> database = session().database;
  {
    SyncService service(*database, transport, std::shared_ptr<const Clock>(std::shared_ptr<void>(), setup.clock),
                        setup.userUid, documentUid, SecretBytes::copyOf(setup.dek), setup.dekVersion, loadSodium());
    QFuture<PullCounts> pulled = service.pull();
    ASSERT_EQ(failureText(wait(pulled)), "");
    EXPECT_GT(pulled.result().applied, 0) << pulled.result().toString().toStdString();
    wait(service.stop());
  }
  QFuture<QStringList> names = database->run<QStringList>([](Connection& connection) {
    Statement read = connection.prepare("SELECT name FROM accounts");
    QStringList found;
    while (read.step()) found.push_back(read.row().text(0));
    return found;
  });
  ASSERT_EQ(failureText(wait(names)), "");
  EXPECT_EQ(names.result(), QStringList{QStringLiteral("Chequing")});
  QFuture<QString> portfolio = database->run<QString>([](Connection& connection) {
    Statement read = connection.prepare("SELECT name FROM portfolios WHERE id = 1");
    return read.step() ? read.row().text(0) : QString();
  });
  ASSERT_EQ(failureText(wait(portfolio)), "");
  EXPECT_EQ(portfolio.result(), QStringLiteral("Household"));
}

}  // namespace
}  // namespace pv
