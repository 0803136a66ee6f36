// The key derivations, the export and the sanity open run on the thread
// pool; the steps between them on the UI thread.
#include "documents/encryption/encryption_chains.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "app/state/state_container.h"
#include "core/json_text.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/document_key.h"
#include "database/engine/state_error.h"
#include "core/future_watch.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/interrupted_steps.h"
#include "app/state/document_session.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_port.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/open_chain.h"
#include "documents/manager/session_backups.h"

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
const QString kPathHistorySetting = QStringLiteral("backup.pathHistory");

template <class T>
QFuture<T> exceptionalFuture(const std::exception_ptr& error) {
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
  const nlohmann::json parsed = parseJson(stored->toStdString());
  if (!parsed.is_array()) return history;
  for (const auto& entry : parsed) {
    if (entry.is_string()) history.push_back(QString::fromStdString(entry.get<std::string>()));
  }
  return history;
}

struct EncryptionRun {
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

QFuture<QByteArray> readDocumentId(const std::shared_ptr<AppDatabase>& db) {
  return thenOn(QCoreApplication::instance(), db->getSetting(kDocumentIdSetting),
                [](const std::optional<QString>& stored) {
                  if (!stored.has_value()) throw StateError(kNoDocumentId);
                  // Digits in pairs; an odd last digit is ignored.
                  const QString text = stored->left(stored->size() - stored->size() % 2);
                  return QByteArray::fromHex(text.toLatin1());
                });
}

QFuture<void> reopenAfterFailedEncryption(ManagerPort& port, const std::shared_ptr<EncryptionRun>& run);

QFuture<void> encryptInQueue(ManagerPort& port, std::shared_ptr<EncryptionRun> run);

}  // namespace

QFuture<std::vector<QString>> encryptSessionDocument(ManagerPort& port, SharedSecret passwordBytes,
                                                     SharedSecret recoveryCodeBytes) {
  auto run = std::make_shared<EncryptionRun>();
  run->service = port.stateContainer().read(documentEncryptionServiceProvider);
  run->passwordBytes = std::move(passwordBytes);
  run->recoveryCodeBytes = std::move(recoveryCodeBytes);
  // In the open queue: no open of the same file may find its working files
  // half-written and settle them.
  return thenOn(port.anchor(), port.inOpenQueue([&port, run] { return encryptInQueue(port, run); }),
                [run] { return run->undeleted; });
}

namespace {

QFuture<void> encryptInQueue(ManagerPort& port, std::shared_ptr<EncryptionRun> run) {
  QObject* const anchor = port.anchor();
  const DocumentSession session = port.session();
  if (session.path.isEmpty() || DocumentManager::sameFile(session.path, port.defaultPath())) {
    return exceptionalFuture<void>(std::make_exception_ptr(StateError(kNeedsFile)));
  }
  if (DocumentEncryptionService::hasPvKeys(session.path)) {
    return exceptionalFuture<void>(std::make_exception_ptr(StateError(kAlreadyEncrypted)));
  }
  run->path = session.path;
  run->db = session.database;
  QFuture<void> sodiumReady =
      thenOn(anchor, loadedSodium(port.stateContainer()), [run](const std::shared_ptr<const Sodium>& sodium) {
        run->sodium = sodium;
        run->documentId = QByteArray(DocumentEncryptionService::kDocumentIdBytes, Qt::Uninitialized);
        sodium->randomBytes({reinterpret_cast<unsigned char*>(run->documentId.data()),
                             static_cast<std::size_t>(run->documentId.size())});
        return run->db->setSetting(kDocumentIdSetting, hexText(run->documentId));
      });
  QFuture<std::optional<QString>> historyRead =
      thenOn(anchor, sodiumReady, [run] { return run->db->getSetting(kPathHistorySetting); });
  QFuture<void> checkpointed = thenOn(anchor, historyRead, [run](const std::optional<QString>& history) {
    run->pathHistory = parsePathHistory(history);
    // The main file must hold every change before it is copied.
    return run->db->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); });
  });
  QFuture<std::optional<QString>> backedUp = thenOn(anchor, checkpointed, [backups = port.services()->backups, run] {
    return runInBackground(
        [backups, path = run->path] { return backups->snapshotFile(path, QStringLiteral("pre-encrypt")); });
  });
  QFuture<void> prepared = thenOn(anchor, backedUp, [&port, run](const std::optional<QString>& backup) {
    if (!backup.has_value()) throw StateError(kNoBackup);
    port.stepReached("pre-encrypt backup taken");
    // Before the encrypted copy can replace the file: an open that
    // finds it encrypted deletes the plain backups this names.
    writeEncryptionJournal(run->path, backupPathsOf(run->path, run->pathHistory));
    port.stepReached("encryption journal written");
    // The welcome page over a fresh default database while nothing
    // holds the file.
    std::shared_ptr<AppDatabase> home = port.database(port.defaultPath(), nullptr, true);
    home->gates().importStashCleanupFinished();
    run->closed = true;
    return port.activate(DocumentSession{home, QString(), true, QString::fromLatin1(DocumentManager::kDefaultName)},
                         nullptr);
  });

  return continueOn(anchor, prepared, [&port, anchor, run](const QFuture<void>& done) -> QFuture<void> {
    const std::exception_ptr failure = failureOf(done);
    if (failure && !run->closed) return exceptionalFuture<void>(failure);
    if (!failure) port.stepReached("document closed");
    QFuture<void> converted = exceptionalFuture<void>(failure);
    if (!failure) {
      const QFuture<void> reopened =
          thenOn(anchor,
                 run->service->convertToEncrypted(run->path, run->documentId, run->passwordBytes,
                                                  run->recoveryCodeBytes, run->sodium),
                 [&port, run](const SharedSecret& key) {
                   run->key = key;
                   // The journal is this run's to carry out.
                   return openWithinQueue(port, run->path, keyBytes(*key), false);
                 });
      const QFuture<std::vector<QString>> deleted = thenOn(anchor, reopened, [&port, run] {
        port.stepReached("document reopened");
        return deletePlainBackups(port, backupPathsOf(run->path, run->pathHistory));
      });
      converted = thenOn(anchor, deleted, [&port, run](const std::vector<QString>& undeleted) {
        run->undeleted = undeleted;
        removeEncryptionJournal(run->path);
        port.stepReached("encryption journal removed");
      });
    }
    return continueOn(anchor, converted, [&port, anchor, run](const QFuture<void>& outcome) -> QFuture<void> {
      const std::exception_ptr error = failureOf(outcome);
      if (!error) return QtFuture::makeReadyFuture();
      return continueOn(anchor, reopenAfterFailedEncryption(port, run),
                        [error](const QFuture<void>&) { std::rethrow_exception(error); });
    });
  });
}

// Once the rename has put the encrypted copy in place, the document opens
// only with its new key; the plain reopen is for a conversion that failed
// and left the plain file where it was. This open carries out the journal:
// the plain backups go once the file is encrypted.
QFuture<void> reopenAfterFailedEncryption(ManagerPort& port, const std::shared_ptr<EncryptionRun>& run) {
  // The open drops the key for a file that is still plain.
  std::optional<QByteArray> key;
  if (run->key) key = keyBytes(*run->key);
  // The failure that led here is the one to report, not the reopen's.
  return continueOn(port.anchor(), openWithinQueue(port, run->path, std::move(key), true), [](const QFuture<void>&) {});
}

}  // namespace

QFuture<void> changeSessionPassword(ManagerPort& port, SharedSecret currentPasswordBytes,
                                    SharedSecret newPasswordBytes, SharedSecret newRecoveryCodeBytes) {
  auto run = std::make_shared<EncryptionRun>();
  run->path = port.sessionFile();
  run->db = port.session().database;
  run->service = port.stateContainer().read(documentEncryptionServiceProvider);
  run->passwordBytes = std::move(newPasswordBytes);
  run->recoveryCodeBytes = std::move(newRecoveryCodeBytes);
  const QFuture<SharedSecret> unlocked =
      thenOn(port.anchor(), loadedSodium(port.stateContainer()),
             [run, current = std::move(currentPasswordBytes)](const std::shared_ptr<const Sodium>& sodium) {
               run->sodium = sodium;
               return run->service->unlockWithPassword(sodium, run->path, current);
             });
  const QFuture<QByteArray> documentId = thenOn(port.anchor(), unlocked, [run](const SharedSecret& key) {
    run->key = key;
    return readDocumentId(run->db);
  });
  return thenOn(port.anchor(), documentId, [run](const QByteArray& id) {
    return run->service->rewrapSlots(run->path, id, run->key, run->passwordBytes, run->recoveryCodeBytes, run->sodium);
  });
}

QFuture<SharedSecret> unlockDocument(ManagerPort& port, const QString& path, SharedSecret passwordBytes) {
  const std::shared_ptr<const DocumentEncryptionService> service =
      port.stateContainer().read(documentEncryptionServiceProvider);
  return thenOn(port.anchor(), loadedSodium(port.stateContainer()),
                [service, path, passwordBytes = std::move(passwordBytes)](const std::shared_ptr<const Sodium>& sodium) {
                  return service->unlockWithPassword(sodium, path, passwordBytes);
                });
}

QFuture<void> openAfterRecovery(ManagerPort& port, const QString& path, bool forceIfLivenessUnknown,
                                SharedSecret newPasswordBytes, SharedSecret newRecoveryCodeBytes,
                                SharedSecret recoveryCodeBytes) {
  auto run = std::make_shared<EncryptionRun>();
  run->path = path;
  run->service = port.stateContainer().read(documentEncryptionServiceProvider);
  run->passwordBytes = std::move(newPasswordBytes);
  run->recoveryCodeBytes = std::move(newRecoveryCodeBytes);
  const QFuture<SharedSecret> unlocked =
      thenOn(port.anchor(), loadedSodium(port.stateContainer()),
             [run, used = std::move(recoveryCodeBytes)](const std::shared_ptr<const Sodium>& sodium) {
               run->sodium = sodium;
               return run->service->unlockWithRecoveryCode(sodium, run->path, used);
             });
  const QFuture<void> opened = thenOn(port.anchor(), unlocked, [&port, run, forceIfLivenessUnknown](const SharedSecret& key) {
    run->key = key;
    OpenOptions options;
    options.documentKey = keyBytes(*key);
    options.forceIfLivenessUnknown = forceIfLivenessUnknown;
    return port.queueOpen(run->path, std::move(options));
  });
  const QFuture<QByteArray> documentId =
      thenOn(port.anchor(), opened, [&port] { return readDocumentId(port.session().database); });
  return thenOn(port.anchor(), documentId, [run](const QByteArray& id) {
    return run->service->rewrapSlots(run->path, id, run->key, run->passwordBytes, run->recoveryCodeBytes, run->sodium);
  });
}

}  // namespace pv
