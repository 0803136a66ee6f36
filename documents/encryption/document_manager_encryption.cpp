// The document manager's encryption operations: enabling encryption on the
// open document, changing its password, unlocking a document before it is
// opened and finishing a recovery. The key derivations, the export and the
// sanity open run on the thread pool; the steps between them on the UI
// thread.
#include <QCoreApplication>
#include <QFileInfo>

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/document_key.h"
#include "database/engine/state_error.h"
#include "core/future_watch.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/crypto/secret_bytes.h"
#include "documents/crypto/sodium_library.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_services.h"

namespace pv {
namespace {

const char* const kNeedsFile =
    "Encryption can only be enabled on a document saved to a file. Use File \u25B8 Save As to save this document "
    "first, then enable encryption.";
const char* const kAlreadyEncrypted = "This document is already encrypted.";
const char* const kNoBackup = "Could not create the required pre-conversion backup \u2014 encryption was not enabled.";
const char* const kNoDocumentId =
    "This document is missing its crypto documentId setting \u2014 cannot re-wrap its key slots.";
const QString kDocumentIdSetting = QStringLiteral("crypto.documentId");
const QString kBackupPathHistorySetting = QStringLiteral("backup.pathHistory");

template <class T>
QFuture<T> failedWith(const std::exception_ptr& error) {
  return QtFuture::makeExceptionalFuture<T>(error);
}

// The key as the open path takes it: a private copy that the open wipes.
QByteArray keyBytes(const SecretBytes& key) {
  return {reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())};
}

// The document's path and the earlier ones it was opened under.
std::vector<QString> backupPathsOf(const QString& path, const std::vector<QString>& history) {
  std::vector<QString> paths{path};
  for (const QString& earlier : history) {
    if (std::none_of(paths.begin(), paths.end(), [&](const QString& p) { return DocumentManager::sameFile(p, earlier); })) {
      paths.push_back(earlier);
    }
  }
  return paths;
}

std::vector<QString> parsePathHistory(const std::optional<QString>& stored) {
  std::vector<QString> history;
  if (!stored.has_value()) return history;
  const nlohmann::json parsed = nlohmann::json::parse(stored->toStdString(), nullptr, false);
  if (!parsed.is_array()) return history;
  for (const auto& entry : parsed) {
    if (entry.is_string()) history.push_back(QString::fromStdString(entry.get<std::string>()));
  }
  return history;
}

}  // namespace

struct DocumentManager::EncryptionRun {
  QString path;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<const DocumentEncryptionService> service;
  std::shared_ptr<const Sodium> sodium;
  SharedSecret passwordBytes;
  SharedSecret recoveryCodeBytes;
  QByteArray documentId;
  std::vector<QString> pathHistory;
  bool closed = false;  // the session left the document
  SharedSecret key;     // set once the file is encrypted
  std::vector<QString> undeleted;
};

QFuture<std::vector<QString>> DocumentManager::enableEncryption(SharedSecret passwordBytes,
                                                                SharedSecret recoveryCodeBytes) {
  auto run = std::make_shared<EncryptionRun>();
  run->service = container().read(documentEncryptionServiceProvider);
  run->passwordBytes = std::move(passwordBytes);
  run->recoveryCodeBytes = std::move(recoveryCodeBytes);
  // In the open queue: no open of the same file may find its working files
  // half-written and settle them.
  return thenOn(&anchor_, inOpenQueue([this, run] { return enableImpl(run); }), [run] { return run->undeleted; });
}

QFuture<void> DocumentManager::enableImpl(std::shared_ptr<EncryptionRun> run) {
  const DocumentSession session = state();
  if (session.path.isEmpty() || sameFile(session.path, defaultPath_)) {
    return failedWith<void>(std::make_exception_ptr(StateError(kNeedsFile)));
  }
  if (DocumentEncryptionService::hasPvKeys(session.path)) {
    return failedWith<void>(std::make_exception_ptr(StateError(kAlreadyEncrypted)));
  }
  run->path = session.path;
  run->db = session.database;
  QFuture<void> sodiumReady =
      thenOn(&anchor_, loadedSodium(container()), [run](const std::shared_ptr<const Sodium>& sodium) {
        run->sodium = sodium;
        run->documentId = QByteArray(DocumentEncryptionService::kDocumentIdBytes, Qt::Uninitialized);
        sodium->randomBytes({reinterpret_cast<unsigned char*>(run->documentId.data()),
                             static_cast<std::size_t>(run->documentId.size())});
        return run->db->setSetting(kDocumentIdSetting, hexText(run->documentId));
      });
  QFuture<std::optional<QString>> historyRead =
      thenOn(&anchor_, sodiumReady, [run] { return run->db->getSetting(kBackupPathHistorySetting); });
  QFuture<void> checkpointed = thenOn(&anchor_, historyRead, [run](const std::optional<QString>& history) {
    run->pathHistory = parsePathHistory(history);
    // The main file must hold every change before it is copied.
    return run->db->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); });
  });
  QFuture<std::optional<QString>> backedUp = thenOn(&anchor_, checkpointed, [backups = services_->backups, run] {
    return runInBackground(
        [backups, path = run->path] { return backups->snapshotFile(path, QStringLiteral("pre-encrypt")); });
  });
  QFuture<void> prepared = thenOn(&anchor_, backedUp, [this, run](const std::optional<QString>& backup) {
    if (!backup.has_value()) throw StateError(kNoBackup);
    stepReached("pre-encrypt backup taken");
    // Before the encrypted copy can replace the file: an open that
    // finds it encrypted deletes the plain backups this names.
    writeEncryptionJournal(run->path, backupPathsOf(run->path, run->pathHistory));
    stepReached("encryption journal written");
    // The welcome page over a fresh default database while nothing
    // holds the file.
    std::shared_ptr<AppDatabase> home = makeDatabase(defaultPath_, nullptr);
    prepareDatabaseObject(home);
    home->gates().importStashCleanupFinished();
    run->closed = true;
    return activate(DocumentSession{home, QString(), true, QString::fromLatin1(kDefaultName)}, nullptr);
  });

  return continueOn(&anchor_, prepared, [this, run](const QFuture<void>& done) -> QFuture<void> {
    const std::exception_ptr failure = failureOf(done);
    if (failure && !run->closed) return failedWith<void>(failure);
    if (!failure) stepReached("document closed");
    QFuture<void> converted = failedWith<void>(failure);
    if (!failure) {
      const QFuture<void> reopened =
          thenOn(&anchor_,
                 run->service->convertToEncrypted(run->path, run->documentId, run->passwordBytes,
                                                  run->recoveryCodeBytes, run->sodium),
                 [this, run](const SharedSecret& key) {
                   run->key = key;
                   // The journal is this run's to carry out.
                   return openWithinQueue(run->path, keyBytes(*key), false);
                 });
      const QFuture<std::vector<QString>> deleted = thenOn(&anchor_, reopened, [this, run] {
        stepReached("document reopened");
        return deletePlainBackups(backupPathsOf(run->path, run->pathHistory));
      });
      converted = thenOn(&anchor_, deleted, [this, run](const std::vector<QString>& undeleted) {
        run->undeleted = undeleted;
        removeEncryptionJournal(run->path);
        stepReached("encryption journal removed");
      });
    }
    return continueOn(&anchor_, converted, [this, run](const QFuture<void>& outcome) -> QFuture<void> {
      const std::exception_ptr error = failureOf(outcome);
      if (!error) return QtFuture::makeReadyFuture();
      return continueOn(&anchor_, reopenAfterFailedEncryption(run),
                        [error](const QFuture<void>&) { std::rethrow_exception(error); });
    });
  });
}

// Once the rename has put the encrypted copy in place, the document opens
// only with its new key; the plain reopen is for a conversion that failed
// and left the plain file where it was. This open carries out the journal:
// the plain backups go once the file is encrypted.
QFuture<void> DocumentManager::reopenAfterFailedEncryption(std::shared_ptr<EncryptionRun> run) {
  // The open drops the key for a file that is still plain.
  std::optional<QByteArray> key;
  if (run->key) key = keyBytes(*run->key);
  // The failure that led here is the one to report, not the reopen's.
  return continueOn(&anchor_, openWithinQueue(run->path, std::move(key), true), [](const QFuture<void>&) {});
}

QFuture<QByteArray> DocumentManager::readDocumentId(const std::shared_ptr<AppDatabase>& db) {
  return thenOn(QCoreApplication::instance(), db->getSetting(kDocumentIdSetting),
                [](const std::optional<QString>& stored) {
                  if (!stored.has_value()) throw StateError(kNoDocumentId);
                  // Digits in pairs; an odd last digit is ignored.
                  const QString text = stored->left(stored->size() - stored->size() % 2);
                  return QByteArray::fromHex(text.toLatin1());
                });
}

QFuture<void> DocumentManager::changePassword(SharedSecret currentPasswordBytes, SharedSecret newPasswordBytes,
                                              SharedSecret newRecoveryCodeBytes) {
  const DocumentSession session = state();
  auto run = std::make_shared<EncryptionRun>();
  run->path = session.path.isEmpty() ? defaultPath_ : session.path;
  run->db = session.database;
  run->service = container().read(documentEncryptionServiceProvider);
  run->passwordBytes = std::move(newPasswordBytes);
  run->recoveryCodeBytes = std::move(newRecoveryCodeBytes);
  const QFuture<SharedSecret> unlocked =
      thenOn(&anchor_, loadedSodium(container()),
             [run, current = std::move(currentPasswordBytes)](const std::shared_ptr<const Sodium>& sodium) {
               run->sodium = sodium;
               return run->service->unlockWithPassword(sodium, run->path, current);
             });
  const QFuture<QByteArray> documentId = thenOn(&anchor_, unlocked, [run](const SharedSecret& key) {
    run->key = key;
    return readDocumentId(run->db);
  });
  return thenOn(&anchor_, documentId, [run](const QByteArray& id) {
    return run->service->rewrapSlots(run->path, id, run->key, run->passwordBytes, run->recoveryCodeBytes, run->sodium);
  });
}

QFuture<SharedSecret> DocumentManager::unlockWithPassword(const QString& path, SharedSecret passwordBytes) {
  const std::shared_ptr<const DocumentEncryptionService> service = container().read(documentEncryptionServiceProvider);
  return thenOn(&anchor_, loadedSodium(container()),
                [service, path, passwordBytes = std::move(passwordBytes)](const std::shared_ptr<const Sodium>& sodium) {
                  return service->unlockWithPassword(sodium, path, passwordBytes);
                });
}

QFuture<void> DocumentManager::openDocumentAfterRecovery(const QString& path, bool forceIfLivenessUnknown,
                                                         SharedSecret newPasswordBytes,
                                                         SharedSecret newRecoveryCodeBytes,
                                                         SharedSecret recoveryCodeBytes) {
  auto run = std::make_shared<EncryptionRun>();
  run->path = path;
  run->service = container().read(documentEncryptionServiceProvider);
  run->passwordBytes = std::move(newPasswordBytes);
  run->recoveryCodeBytes = std::move(newRecoveryCodeBytes);
  const QFuture<SharedSecret> unlocked =
      thenOn(&anchor_, loadedSodium(container()),
             [run, used = std::move(recoveryCodeBytes)](const std::shared_ptr<const Sodium>& sodium) {
               run->sodium = sodium;
               return run->service->unlockWithRecoveryCode(sodium, run->path, used);
             });
  const QFuture<void> opened = thenOn(&anchor_, unlocked, [this, run, forceIfLivenessUnknown](const SharedSecret& key) {
    run->key = key;
    OpenOptions options;
    options.documentKey = keyBytes(*key);
    options.forceIfLivenessUnknown = forceIfLivenessUnknown;
    return openDocument(run->path, std::move(options));
  });
  const QFuture<QByteArray> documentId = thenOn(&anchor_, opened, [this] { return readDocumentId(state().database); });
  return thenOn(&anchor_, documentId, [run](const QByteArray& id) {
    return run->service->rewrapSlots(run->path, id, run->key, run->passwordBytes, run->recoveryCodeBytes, run->sodium);
  });
}

}  // namespace pv
