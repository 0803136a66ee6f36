#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "database/engine/database_error.h"
#include "database/engine/state_error.h"
#include "documents/crypto/pv_keys_container.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/tests/encryption_fakes.h"

namespace pv {
namespace {

using testsupport::fileBytes;
using testsupport::kNewPassword;
using testsupport::kNewRecoveryCode;
using testsupport::kPassword;
using testsupport::kRecoveryCode;
using testsupport::readDocument;

const QByteArray kDocumentId = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const std::string kContents = "note 1;note 2;note 3;v43";

template <class T>
std::exception_ptr waitFor(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

class EncryptionService : public ::testing::Test {
 protected:
  [[nodiscard]] QString path(const char* name) const { return QDir(dir_.path()).filePath(QString::fromUtf8(name)); }
  [[nodiscard]] static bool exists(const QString& file) { return QFileInfo::exists(file); }
  // None of the files a conversion or a re-wrap works through.
  static void expectNoWorkingFiles(const QString& document) {
    for (const char* suffix : {".tmp-encrypting", ".pvkeys.tmp", ".pvkeys.bak"}) {
      EXPECT_FALSE(exists(document + QString::fromLatin1(suffix))) << suffix;
    }
  }

  QTemporaryDir dir_;
  DocumentEncryptionService service_;
  std::shared_ptr<const Sodium> sodium_ = testsupport::cheapSodium();
};

TEST_F(EncryptionService, ConvertsToAnEncryptedFileThatBothSecretsUnlock) {
  // Quotes in the path: it reaches the ATTACH as a bound value.
  const QString document = path("it's a \"budget\".pvdb");
  testsupport::makePlainDocument(document);
  ASSERT_EQ(readDocument(document), kContents);

  const SecretBytes key = service_.convertToEncrypted(document, kDocumentId, kPassword, kRecoveryCode, *sodium_);
  ASSERT_EQ(key.size(), 32U);
  EXPECT_TRUE(DocumentEncryptionService::hasPvKeys(document));
  const QByteArray sidecar = fileBytes(DocumentEncryptionService::pvKeysPath(document));
  EXPECT_EQ(sidecar.size(), 208);
  EXPECT_EQ(PvKeysContainer::deserialize(sidecar).documentId(), DocumentId({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                                            12, 13, 14, 15}));
  expectNoWorkingFiles(document);
  EXPECT_FALSE(fileBytes(document).startsWith("SQLite format 3"));
  EXPECT_EQ(readDocument(document, &key), kContents);
  EXPECT_THROW((void)readDocument(document), DatabaseError);

  EXPECT_TRUE(service_.unlockWithPassword(*sodium_, document, kPassword).equals(key.view()));
  EXPECT_TRUE(service_.unlockWithRecoveryCode(*sodium_, document, kRecoveryCode).equals(key.view()));
  EXPECT_THROW((void)service_.unlockWithPassword(*sodium_, document, kNewPassword), DecryptionFailedException);
  EXPECT_THROW((void)service_.unlockWithRecoveryCode(*sodium_, document, kPassword), DecryptionFailedException);
}

TEST_F(EncryptionService, AFailureAtAnyStepOfTheConversionLeavesThePlainDocumentOrOneTheOpenFinishes) {
  const QString document = path("Budget.pvdb");
  testsupport::makePlainDocument(document);
  const QByteArray plain = fileBytes(document);
  std::vector<std::string> failed;
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    ASSERT_LT(failAt, 50);
    // A working copy left by an earlier attempt goes first.
    {
      QFile stale(document + QStringLiteral(".tmp-encrypting"));
      ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
      stale.write("left over");
    }
    auto plan = std::make_shared<testsupport::FaultPlan>(failAt);
    const DocumentEncryptionService service(std::make_shared<testsupport::FailingFiles>(plan));
    try {
      const SecretBytes key =
          service.convertToEncrypted(document, kDocumentId, kPassword, kRecoveryCode, *testsupport::cheapSodium(plan));
      EXPECT_LT(plan->count(), failAt);
      expectNoWorkingFiles(document);
      EXPECT_EQ(readDocument(document, &key), kContents);
      break;
    } catch (const Error&) {
      failed.push_back(plan->failed());
      if (fileBytes(document) == plain) {
        EXPECT_FALSE(DocumentEncryptionService::hasPvKeys(document));
        if (failAt > 1) expectNoWorkingFiles(document);
        EXPECT_EQ(readDocument(document), kContents);
      } else {
        // Only the sidecar's own rename is left: the open puts the
        // verified slots in place.
        EXPECT_EQ(plan->failed(), "rename");
        settleInterruptedSteps(document);
        expectNoWorkingFiles(document);
        const SecretBytes key = service_.unlockWithPassword(*sodium_, document, kPassword);
        EXPECT_EQ(readDocument(document, &key), kContents);
        break;
      }
    }
  }
  // Every step that can fail was failed once: the stale copy, the two
  // derivations of the build, the sidecar's write, the two verifications
  // of the file written, the encrypted copy's rename and the sidecar's.
  EXPECT_THAT(failed, ::testing::ElementsAre("remove", "derive", "derive", "write", "read", "derive", "read", "derive",
                                             "rename", "rename"));
}

TEST_F(EncryptionService, AFileThatCannotBeExportedIsLeftAsItWas) {
  const QString document = path("Damaged.pvdb");
  {
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
  }
  const QByteArray before = fileBytes(document);
  EXPECT_THROW((void)service_.convertToEncrypted(document, kDocumentId, kPassword, kRecoveryCode, *sodium_),
               DatabaseError);
  EXPECT_EQ(fileBytes(document), before);
  EXPECT_FALSE(DocumentEncryptionService::hasPvKeys(document));
  expectNoWorkingFiles(document);
}

// Converting a document that has a sidecar failed its export and then
// deleted the sidecar: the only wrapped copies of its key.
TEST_F(EncryptionService, ADocumentWithASidecarIsRefusedAndKeepsIt) {
  const QString document = path("Budget.pvdb");
  testsupport::makePlainDocument(document);
  const SecretBytes key = service_.convertToEncrypted(document, kDocumentId, kPassword, kRecoveryCode, *sodium_);
  const QByteArray encrypted = fileBytes(document);
  const QByteArray sidecar = fileBytes(DocumentEncryptionService::pvKeysPath(document));

  try {
    (void)service_.convertToEncrypted(document, kDocumentId, kNewPassword, kNewRecoveryCode, *sodium_);
    ADD_FAILURE() << "converted twice";
  } catch (const StateError& refused) {
    EXPECT_STREQ(refused.what(), "This document is already encrypted.");
  }
  EXPECT_EQ(fileBytes(document), encrypted);
  EXPECT_EQ(fileBytes(DocumentEncryptionService::pvKeysPath(document)), sidecar);
  EXPECT_TRUE(service_.unlockWithPassword(*sodium_, document, kPassword).equals(key.view()));
}

TEST_F(EncryptionService, RewrappingChangesOnlyTheSidecarAndAnyFailureKeepsTheOldOne) {
  const QString document = path("Budget.pvdb");
  testsupport::makePlainDocument(document);
  const SecretBytes key = service_.convertToEncrypted(document, kDocumentId, kPassword, kRecoveryCode, *sodium_);
  const QByteArray database = fileBytes(document);
  const QString sidecarPath = DocumentEncryptionService::pvKeysPath(document);
  const QByteArray oldSidecar = fileBytes(sidecarPath);

  std::vector<std::string> failed;
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    ASSERT_LT(failAt, 50);
    auto plan = std::make_shared<testsupport::FaultPlan>(failAt);
    const DocumentEncryptionService service(std::make_shared<testsupport::FailingFiles>(plan));
    try {
      service.rewrapSlots(document, kDocumentId, key.view(), kNewPassword, kNewRecoveryCode,
                          *testsupport::cheapSodium(plan));
      EXPECT_LT(plan->count(), failAt);
      break;
    } catch (const Error&) {
      failed.push_back(plan->failed());
      EXPECT_EQ(fileBytes(sidecarPath), oldSidecar);
      expectNoWorkingFiles(document);
    }
  }
  // No copy of the old slots is ever made: the new ones are verified
  // beside the sidecar and replace it in one rename.
  EXPECT_THAT(failed, ::testing::ElementsAre("derive", "derive", "write", "read", "derive", "read", "derive", "rename"));

  expectNoWorkingFiles(document);
  EXPECT_EQ(fileBytes(document), database);
  EXPECT_EQ(fileBytes(sidecarPath).size(), 208);
  EXPECT_TRUE(service_.unlockWithPassword(*sodium_, document, kNewPassword).equals(key.view()));
  EXPECT_TRUE(service_.unlockWithRecoveryCode(*sodium_, document, kNewRecoveryCode).equals(key.view()));
  EXPECT_THROW((void)service_.unlockWithPassword(*sodium_, document, kPassword), DecryptionFailedException);
  EXPECT_THROW((void)service_.unlockWithRecoveryCode(*sodium_, document, kRecoveryCode), DecryptionFailedException);
}

TEST_F(EncryptionService, UnlockRefusalsKeepTheirTypes) {
  const QString document = path("Budget.pvdb");
  testsupport::makePlainDocument(document);
  (void)service_.convertToEncrypted(document, kDocumentId, kPassword, kRecoveryCode, *sodium_);
  const QString sidecarPath = DocumentEncryptionService::pvKeysPath(document);
  QByteArray sidecar = fileBytes(sidecarPath);
  sidecar[6] = 1;
  LocalEncryptionFiles().writeSynced(sidecarPath, sidecar);
  EXPECT_THROW((void)service_.unlockWithPassword(*sodium_, document, kPassword), PvKeysVersionException);
  LocalEncryptionFiles().writeSynced(sidecarPath, sidecar.first(100));
  EXPECT_THROW((void)service_.unlockWithPassword(*sodium_, document, kPassword), PvKeysException);
  EXPECT_THROW((void)service_.unlockWithPassword(*sodium_, path("Missing.pvdb"), kPassword), FileSystemException);
}

TEST_F(EncryptionService, FuturesFailWithTheOperationsOwnException) {
  const QString document = path("Budget.pvdb");
  testsupport::makePlainDocument(document);
  const auto secretOf = [](const QByteArray& bytes) {
    return std::make_shared<const SecretBytes>(SecretBytes::copyOf(bytes));
  };

  QFuture<SharedSecret> converted =
      service_.convertToEncrypted(document, kDocumentId, secretOf(kPassword), secretOf(kRecoveryCode), sodium_);
  ASSERT_EQ(waitFor(converted), nullptr);
  const SharedSecret key = converted.result();

  QFuture<SharedSecret> unlocked = service_.unlockWithPassword(sodium_, document, secretOf(kPassword));
  ASSERT_EQ(waitFor(unlocked), nullptr);
  EXPECT_TRUE(unlocked.result()->equals(key->view()));

  QFuture<SharedSecret> wrong = service_.unlockWithRecoveryCode(sodium_, document, secretOf(kNewRecoveryCode));
  const std::exception_ptr error = waitFor(wrong);
  EXPECT_THROW(std::rethrow_exception(error), DecryptionFailedException);

  QFuture<void> rewrapped =
      service_.rewrapSlots(document, kDocumentId, key, secretOf(kNewPassword), secretOf(kNewRecoveryCode), sodium_);
  ASSERT_EQ(waitFor(rewrapped), nullptr);
  EXPECT_TRUE(service_.unlockWithPassword(*sodium_, document, kNewPassword).equals(key->view()));
}

TEST_F(EncryptionService, RecoveryCodesAreFifteenRandomBytesAndTheirText) {
  const SecretBytes code = DocumentEncryptionService::generateRecoveryCode(*sodium_);
  ASSERT_EQ(code.size(), 15U);
  EXPECT_TRUE(code.equals(QByteArray::fromHex("0102030405060708090a0b0c0d0e0f")));
  const std::optional<SecretBytes> decoded =
      DocumentEncryptionService::decodeRecoveryCode(QStringLiteral("04106 1050r 3gg28 a1c60 t3gff"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->equals(code.view()));
  EXPECT_FALSE(DocumentEncryptionService::decodeRecoveryCode(QStringLiteral("04106-1050R-3GG28-A1C60-T3GF0")));
  EXPECT_FALSE(DocumentEncryptionService::decodeRecoveryCode(QStringLiteral("04106-1050R-3GG28-A1C60")));
}

}  // namespace
}  // namespace pv
