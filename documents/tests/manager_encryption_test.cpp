#include <gmock/gmock.h>

#include "core/clock.h"
#include "database/engine/state_error.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/crypto/pv_keys_container.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/manager/document_exceptions.h"
#include "documents/tests/encryption_fakes.h"
#include "documents/tests/manager_fixture.h"
#include "app/state/future_value.h"

namespace pv {
namespace {

using testsupport::kNewPassword;
using testsupport::kNewRecoveryCode;
using testsupport::kPassword;
using testsupport::kRecoveryCode;

SharedSecret secret(const QByteArray& bytes) { return std::make_shared<const SecretBytes>(SecretBytes::copyOf(bytes)); }

// The report of an open's corrections fails while failures are asked for.
class FailingOpenSteps final : public DocumentOpenSteps {
 public:
  QFuture<void> reportOpenCorrections(AppDatabase&, const OpenStepsHost&) override {
    if (failuresLeft == 0) return QtFuture::makeReadyFuture();
    --failuresLeft;
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError("corrections could not be read")));
  }
  void scrubImportedStash(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost&,
                          const std::optional<QString>&) override {
    db->gates().importStashCleanupFinished();
  }
  QFuture<void> checkPendingAudit(const std::shared_ptr<AppDatabase>&, const OpenStepsHost&) override {
    return QtFuture::makeReadyFuture();
  }
  int failuresLeft = 0;
};

// A backup service that never manages a backup.
class NoBackups final : public DocumentBackupService {
 public:
  std::optional<QString> snapshotFile(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> snapshotFile(const QString&, const QString&, const SerializeRunner&) override {
    return std::nullopt;
  }
  bool hasSnapshotToday(const QString&) override { return true; }
  void copyDocumentUnit(const QString& source, const QString& destination, bool attachments) override {
    DocumentBackups::copyUnit(source, destination, attachments);
  }
};

class ManagerEncryption : public testsupport::ManagerFixture {
 protected:
  ManagerEncryption() {
    services_->openSteps = openSteps_;
    services_->backups = std::make_shared<DocumentBackups>(support_, clock_);
  }
  ~ManagerEncryption() override { container_.reset(); }

  DocumentManager& startEncrypting() {
    std::vector<Override> all = overrides();
    const std::shared_ptr<const Sodium> sodium = sodium_;
    const auto files = files_;
    all.push_back(Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                                   QStringLiteral("sodium"),
                                                   [sodium](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                                                     return QtFuture::makeReadyFuture(sodium);
                                                   })));
    all.push_back(Override::of(documentEncryptionServiceProvider,
                               ComputedProvider<std::shared_ptr<const DocumentEncryptionService>>(
                                   QStringLiteral("service"), [files](Ref&) {
                                     return std::make_shared<const DocumentEncryptionService>(files);
                                   })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    DocumentManager& made = documentManagerOf(*container_);
    wait(made.defaultDocumentChain());
    return made;
  }

  // A plain document with a marker setting, open in the manager.
  DocumentManager& openPlain(const QString& path) {
    makeDocument(path, QStringLiteral("kept"));
    DocumentManager& manager = startEncrypting();
    EXPECT_EQ(wait(manager.openDocument(path)), nullptr);
    return manager;
  }

  [[nodiscard]] std::optional<QString> openSetting(const QString& key) {
    QFuture<std::optional<QString>> read = session().database->getSetting(key);
    EXPECT_EQ(wait(read), nullptr);
    return read.isValid() && read.resultCount() > 0 ? read.result() : std::nullopt;
  }
  [[nodiscard]] bool unlocks(const QString& path, const QByteArray& password) {
    try {
      (void)DocumentEncryptionService().unlockWithPassword(*sodium_, path, password);
      return true;
    } catch (const DecryptionFailedException&) {
      return false;
    }
  }
  [[nodiscard]] bool recovers(const QString& path, const QByteArray& code) {
    try {
      (void)DocumentEncryptionService().unlockWithRecoveryCode(*sodium_, path, code);
      return true;
    } catch (const DecryptionFailedException&) {
      return false;
    }
  }
  template <class T>
  [[nodiscard]] static std::string failureText(QFuture<T> future) {
    const std::exception_ptr error = wait(future);
    if (!error) return "no failure";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  SystemClock clock_;
  std::shared_ptr<FailingOpenSteps> openSteps_ = std::make_shared<FailingOpenSteps>();
  std::shared_ptr<testsupport::FaultPlan> plan_ = std::make_shared<testsupport::FaultPlan>();
  std::shared_ptr<const EncryptionFiles> files_ = std::make_shared<LocalEncryptionFiles>();
  std::shared_ptr<const Sodium> sodium_ = testsupport::cheapSodium();
};

TEST_F(ManagerEncryption, EnablingEncryptsTheFileReopensItAndDeletesItsPlainBackups) {
  const QString path = file("Budget.pvdb");
  DocumentManager& manager = openPlain(path);
  // Backups of the plain document, among them the one taken at open.
  ASSERT_EQ(wait(manager.manualSnapshot()), nullptr);
  const std::vector<BackupEntry> taken = container_->read(backupServiceProvider)->list(path);
  ASSERT_FALSE(taken.empty());
  // The working copy of a backup that stopped part-way is a plain copy too;
  // another document's is not this one's to delete.
  const QString folder = QFileInfo(taken.front().path).absolutePath();
  const QString stopped = QDir(folder).filePath(QStringLiteral("Budget_bk_20240101-101010_on-open.pvdb.tmp"));
  const QString others = QDir(folder).filePath(QStringLiteral("Other_bk_20240101-101010_on-open.pvdb.tmp"));
  for (const QString& leftover : {stopped, others}) {
    QFile copy(leftover);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("SQLite format 3");
  }
  EXPECT_FALSE(container_->read(currentDocumentIsEncryptedProvider).hasData() &&
               container_->read(currentDocumentIsEncryptedProvider).value());

  QFuture<std::vector<QString>> enabled = manager.enableEncryption(secret(kPassword), secret(kRecoveryCode));
  ASSERT_EQ(wait(enabled), nullptr);
  EXPECT_THAT(enabled.result(), ::testing::IsEmpty());

  const DocumentSession open = session();
  EXPECT_EQ(open.path, path);
  EXPECT_FALSE(open.closed);
  EXPECT_EQ(openSetting(QStringLiteral("test.marker")), QStringLiteral("kept"));
  const QByteArray sidecar = testsupport::fileBytes(DocumentEncryptionService::pvKeysPath(path));
  ASSERT_EQ(sidecar.size(), 208);
  const DocumentId id = PvKeysContainer::deserialize(sidecar).documentId();
  EXPECT_EQ(openSetting(QStringLiteral("crypto.documentId")),
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(id.data()), 16).toHex()));
  EXPECT_FALSE(testsupport::fileBytes(path).startsWith("SQLite format 3"));
  EXPECT_TRUE(unlocks(path, kPassword));
  EXPECT_TRUE(recovers(path, kRecoveryCode));
  EXPECT_THAT(container_->read(backupServiceProvider)->list(path), ::testing::IsEmpty());
  EXPECT_FALSE(QFileInfo::exists(stopped));
  EXPECT_TRUE(QFileInfo::exists(others));
  EXPECT_FALSE(QFileInfo::exists(encryptionJournalPath(path)));
  eventually([&] { return container_->read(currentDocumentIsEncryptedProvider).hasData(); });
  EXPECT_TRUE(container_->read(currentDocumentIsEncryptedProvider).value());

  // Once encrypted, it is refused a second time.
  EXPECT_EQ(failureText(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))),
            "This document is already encrypted.");
}

TEST_F(ManagerEncryption, RefusalsLeaveThePlainDocumentOpen) {
  DocumentManager& manager = startEncrypting();
  EXPECT_EQ(failureText(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))),
            "Encryption can only be enabled on a document saved to a file. Use File \u25B8 Save As to save this "
            "document first, then enable encryption.");
  EXPECT_FALSE(DocumentEncryptionService::hasPvKeys(defaultPath()));

  const QString path = file("Budget.pvdb");
  makeDocument(path);
  ASSERT_EQ(wait(manager.openDocument(path)), nullptr);
  services_->backups = std::make_shared<NoBackups>();
  const std::shared_ptr<AppDatabase> db = session().database;
  EXPECT_EQ(failureText(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))),
            "Could not create the required pre-conversion backup \u2014 encryption was not enabled.");
  EXPECT_EQ(session().database, db);
  EXPECT_EQ(session().path, path);
  EXPECT_FALSE(DocumentEncryptionService::hasPvKeys(path));
  EXPECT_TRUE(openSetting(QStringLiteral("crypto.documentId")).has_value());
}

TEST_F(ManagerEncryption, AFailedConversionReopensThePlainDocument) {
  const QString path = file("Budget.pvdb");
  // The sidecar's write fails.
  plan_ = std::make_shared<testsupport::FaultPlan>(1);
  files_ = std::make_shared<testsupport::FailingFiles>(plan_);
  DocumentManager& manager = openPlain(path);
  EXPECT_EQ(failureText(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))),
            "injected failure: write");
  EXPECT_EQ(session().path, path);
  EXPECT_FALSE(session().closed);
  EXPECT_EQ(openSetting(QStringLiteral("test.marker")), QStringLiteral("kept"));
  EXPECT_FALSE(DocumentEncryptionService::hasPvKeys(path));
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp-encrypting")));
  EXPECT_TRUE(testsupport::fileBytes(path).startsWith("SQLite format 3"));
}

// After the rename the file is encrypted: a reopen without the key could
// only be refused, leaving the welcome page and the error of that refusal.
TEST_F(ManagerEncryption, AnOpenThatFailsAfterTheConversionIsRetriedWithTheNewKey) {
  const QString path = file("Budget.pvdb");
  DocumentManager& manager = openPlain(path);
  openSteps_->failuresLeft = 1;
  EXPECT_EQ(failureText(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))),
            "corrections could not be read");
  EXPECT_EQ(session().path, path);
  EXPECT_FALSE(session().closed);
  EXPECT_EQ(openSetting(QStringLiteral("test.marker")), QStringLiteral("kept"));
  EXPECT_TRUE(unlocks(path, kPassword));
}

TEST_F(ManagerEncryption, ChangingThePasswordRewrapsOnlyTheSidecar) {
  const QString path = file("Budget.pvdb");
  DocumentManager& manager = openPlain(path);
  ASSERT_EQ(wait(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))), nullptr);
  const QByteArray database = testsupport::fileBytes(path);
  const QByteArray sidecar = testsupport::fileBytes(DocumentEncryptionService::pvKeysPath(path));

  const std::exception_ptr wrong =
      wait(manager.changePassword(secret(kNewPassword), secret(kNewPassword), secret(kNewRecoveryCode)));
  EXPECT_THROW(std::rethrow_exception(wrong), DecryptionFailedException);
  EXPECT_EQ(testsupport::fileBytes(DocumentEncryptionService::pvKeysPath(path)), sidecar);

  ASSERT_EQ(wait(manager.changePassword(secret(kPassword), secret(kNewPassword), secret(kNewRecoveryCode))),
            nullptr);
  EXPECT_FALSE(unlocks(path, kPassword));
  EXPECT_FALSE(recovers(path, kRecoveryCode));
  EXPECT_TRUE(unlocks(path, kNewPassword));
  EXPECT_TRUE(recovers(path, kNewRecoveryCode));
  EXPECT_EQ(testsupport::fileBytes(path), database);

  // Without its document id the slots cannot be re-wrapped.
  ASSERT_EQ(wait(session().database->run<void>([](Connection& connection) {
              connection.execute("DELETE FROM settings WHERE key = 'crypto.documentId'");
            })),
            nullptr);
  EXPECT_EQ(failureText(manager.changePassword(secret(kNewPassword), secret(kPassword), secret(kRecoveryCode))),
            "This document is missing its crypto documentId setting \u2014 cannot re-wrap its key slots.");
  EXPECT_TRUE(unlocks(path, kNewPassword));
}

TEST_F(ManagerEncryption, ARecoveryOpensTheDocumentAndRetiresTheOldSecrets) {
  const QString path = file("Budget.pvdb");
  DocumentManager& manager = openPlain(path);
  ASSERT_EQ(wait(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))), nullptr);
  ASSERT_EQ(wait(manager.closeDocument()), nullptr);

  QFuture<SharedSecret> unlocked = manager.unlockWithPassword(path, secret(kPassword));
  ASSERT_EQ(wait(unlocked), nullptr);
  EXPECT_EQ(unlocked.result()->size(), 32U);
  EXPECT_THROW(std::rethrow_exception(wait(manager.unlockWithPassword(path, secret(kNewPassword)))),
               DecryptionFailedException);

  ASSERT_EQ(wait(manager.openDocumentAfterRecovery(path, false, secret(kNewPassword), secret(kNewRecoveryCode),
                                                   secret(kRecoveryCode))),
            nullptr);
  EXPECT_EQ(session().path, path);
  EXPECT_EQ(openSetting(QStringLiteral("test.marker")), QStringLiteral("kept"));
  EXPECT_FALSE(unlocks(path, kPassword));
  EXPECT_FALSE(recovers(path, kRecoveryCode));
  EXPECT_TRUE(unlocks(path, kNewPassword));
  EXPECT_TRUE(recovers(path, kNewRecoveryCode));
}

}  // namespace
}  // namespace pv
