#include "documents/archive/archive_writer.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/schema/converters.h"
#include "documents/archive/archive_attachments.h"
#include "documents/archive/archive_files.h"
#include "documents/archive/archive_staging.h"
#include "documents/backups/backup_service.h"
#include "documents/lock/document_lock.h"
#include "documents/manager/wiped_key.h"

namespace pv {
namespace {

// The writes have threads of their own: each waits, phase by phase, on
// workers and on the import stash's clean-up, whose steps may need the
// global pool (on one core, its only thread).
Q_GLOBAL_STATIC(QThreadPool, archiveWritePool)

// The hidden files of one attempt beside the target.
struct StagingFiles {
  QString document;
  QString sidecar;

  explicit StagingFiles(const QString& target) {
    const QFileInfo file(target);
    document = QDir(file.absolutePath()).filePath(QLatin1Char('.') + file.fileName() + QStringLiteral(".archiving"));
    sidecar = DocumentBackupService::sidecarPath(document);
  }

  // Everything an attempt may leave, the log files of the write-ahead-log
  // mode the staging database runs in among them: a stale log beside a new
  // copy would be read back into it.
  [[nodiscard]] std::vector<QString> leftovers() const {
    return {document,
            sidecar,
            document + QStringLiteral(".tmp"),
            sidecar + QStringLiteral(".tmp"),
            document + QStringLiteral("-journal"),
            document + QStringLiteral("-wal"),
            document + QStringLiteral("-shm")};
  }
};

void discardQuietly(ArchiveFiles& files, const QString& path) {
  try {
    files.remove(path);
  } catch (...) {
    // Leftovers are removed again before the next attempt.
  }
}

QString canonicalForm(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

// The path with symbolic links resolved; for a missing file its folder
// resolved; failing that the canonical form.
QString realPath(const QString& path) {
  const QFileInfo file(path);
  if (QString resolved = file.canonicalFilePath(); !resolved.isEmpty()) return resolved;
  if (const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath(); !folder.isEmpty()) {
    return QDir(folder).filePath(file.fileName());
  }
  return canonicalForm(path);
}

bool sameInode(const QString& a, const QString& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(QFile::encodeName(a).constData(), &first) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::unique_ptr<AppDatabase> openStaging(const DatabaseServices& services, const QString& path,
                                         const std::shared_ptr<const WipedKey>& key) {
  if (!key) return AppDatabase::forFile(path, services);
  QByteArray bytes = key->copy();
  std::unique_ptr<AppDatabase> db = AppDatabase::forEncryptedFile(path, bytes, services);
  wipeBytes(bytes);
  return db;
}

// Opens the staging document, runs `work` on it and closes it, also when
// `work` fails.
template <class T>
T withStaging(const DatabaseServices& services, const QString& path, const std::shared_ptr<const WipedKey>& key,
              const std::function<T(AppDatabase&)>& work) {
  const std::unique_ptr<AppDatabase> db = openStaging(services, path, key);
  struct Closer {
    AppDatabase& db;
    ~Closer() {
      try {
        db.close().waitForFinished();
      } catch (...) {
        // Closing reports nothing worth more than the work's own outcome.
      }
    }
  } closer{*db};
  return work(*db);
}

// Sets an existing archive and its sidecar aside, moves the staging pair in
// and only then deletes what was set aside; on any failure puts back exactly
// what was there.
void publishStaged(ArchiveFiles& files, const StagingFiles& staging, const QString& target) {
  const QString targetSidecar = DocumentBackupService::sidecarPath(target);
  std::vector<std::pair<QString, QString>> setAside;
  std::vector<QString> placed;
  try {
    for (const QString& path : {target, targetSidecar}) {
      if (!files.exists(path)) continue;
      const QString aside = path + QStringLiteral(".replaced-by-archive");
      files.remove(aside);
      files.rename(path, aside);
      setAside.emplace_back(path, aside);
    }
    files.rename(staging.document, target);
    placed.push_back(target);
    if (files.exists(staging.sidecar)) {
      files.rename(staging.sidecar, targetSidecar);
      placed.push_back(targetSidecar);
    }
  } catch (...) {
    for (const QString& path : placed) discardQuietly(files, path);
    for (const auto& [path, aside] : setAside) {
      try {
        files.rename(aside, path);
      } catch (...) {
        // Nothing better is left to try; the file keeps its set-aside name.
      }
    }
    throw;
  }
  for (const auto& [path, aside] : setAside) discardQuietly(files, aside);
}

struct Attempt {
  ArchiveServices services;
  QString target;
  std::shared_ptr<const WipedKey> key;
  std::shared_ptr<AppDatabase> source;
  QString sourcePath;
  QDate cutOff;
  QFuture<bool> stashCleanup;
};

ArchiveWritten write(const Attempt& attempt) {
  if (archiveTargetIsThisDocument(attempt.sourcePath, attempt.target)) {
    throw ArchiveFailure(QStringLiteral("the archive would replace this document"));
  }
  ArchiveFiles& files = *attempt.services.files;
  const DatabaseServices& databases = *attempt.services.databases;
  const StagingFiles staging(attempt.target);
  const qint64 bound = CalendarDayConverter::bound(attempt.cutOff);
  std::vector<QString> copied;
  try {
    // Prepare.
    if (!attempt.stashCleanup.result()) throw ArchiveFailure(QStringLiteral("the document was closed"));
    attempt.source->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); })
        .waitForFinished();
    files.makeFolder(QFileInfo(attempt.target).absolutePath());
    for (const QString& leftover : staging.leftovers()) discardQuietly(files, leftover);

    // Copy, and count in the same transaction, so the counts describe the copy.
    const ArchiveCounts expected =
        attempt.source
            ->transaction<ArchiveCounts>([&](TransactionContext& tx) {
              attempt.services.backups->copyDocumentUnit(attempt.sourcePath, staging.document, false);
              return expectedCounts(*attempt.source, tx.connection(), bound);
            })
            .result();

    // The copy carries this process's lock row of the document.
    {
      std::optional<QByteArray> bytes;
      if (attempt.key) bytes = attempt.key->copy();
      attempt.services.lock->release(staging.document, bytes).waitForFinished();
      if (bytes) wipeBytes(*bytes);
    }

    const bool encrypted = files.exists(staging.sidecar);
    if (encrypted && !attempt.key) throw ArchiveFailure(QStringLiteral("no key for an encrypted document"));
    const std::shared_ptr<const WipedKey> stagingKey = encrypted ? attempt.key : nullptr;

    // Prune, copy the attachment files, verify: each on its own opening.
    const PrunedArchive pruned =
        withStaging<PrunedArchive>(databases, staging.document, stagingKey, [&](AppDatabase& db) {
          return db
              .run<PrunedArchive>([&db, bound](Connection& connection) { return pruneStaging(db, connection, bound); })
              .result();
        });

    withStaging<void>(databases, staging.document, stagingKey, [&](AppDatabase& db) {
      copyAttachmentFiles(files, databases.clock, db, *attempt.source, attempt.sourcePath, attempt.target, copied);
    });

    withStaging<void>(databases, staging.document, stagingKey, [&](AppDatabase& db) {
      db.run<void>([&](Connection& connection) { verifyStaging(db, connection, expected, pruned); }).waitForFinished();
    });

    publishStaged(files, staging, attempt.target);
    return ArchiveWritten{attempt.target, static_cast<int>(pruned.archived.records.size()), pruned.archived};
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    for (const QString& leftover : staging.leftovers()) discardQuietly(files, leftover);
    for (const QString& file : copied) discardQuietly(files, file);
    try {
      std::rethrow_exception(error);
    } catch (const ArchiveFailure&) {
      throw;
    } catch (const std::exception& other) {
      throw ArchiveFailure(QString::fromUtf8(other.what()));
    } catch (...) {
      throw ArchiveFailure(QStringLiteral("unknown error"));
    }
  }
}

}  // namespace

ArchiveFailure::ArchiveFailure(const QString& reason)
    : Error("ArchiveFailure(" + reason.toStdString() + ")"), reason_(reason) {}

QFuture<ArchivePlan> planArchive(AppDatabase& db, QDate cutOff) {
  return db.run<ArchivePlan>([&db, bound = CalendarDayConverter::bound(cutOff)](Connection& connection) {
    const std::set<qint64> tradeCash = tradeCashEntries(db, connection);
    ArchivePlan plan;
    for (const qint64 id : liveTransactionsUpTo(db, connection, bound)) {
      if (!tradeCash.contains(id)) ++plan.transactionCount;
    }
    return plan;
  });
}

bool archiveTargetIsThisDocument(const QString& documentPath, const QString& target) {
  try {
    if (documentPath == target) return true;
    if (canonicalForm(documentPath) == canonicalForm(target)) return true;
    const QString document = realPath(documentPath);
    const QString real = realPath(target);
    if (document == real) return true;
    // Another spelling of the same file: a hard link, or a folder reached
    // two ways on a file system that folds case.
    return QFileInfo::exists(real) && sameInode(document, real);
  } catch (...) {
    return false;
  }
}

QFuture<ArchiveWritten> writeArchive(const ArchiveServices& services, const QString& target,
                                     std::shared_ptr<const WipedKey> documentKey, std::shared_ptr<AppDatabase> source,
                                     const QString& sourcePath, QDate cutOff) {
  auto promise = std::make_shared<QPromise<ArchiveWritten>>();
  QFuture<ArchiveWritten> result = promise->future();
  promise->start();
  QFuture<bool> stashCleanup = source->gates().waitForImportStashCleanup();
  auto attempt = std::make_shared<Attempt>(Attempt{services, target, std::move(documentKey), std::move(source),
                                                   sourcePath, cutOff, std::move(stashCleanup)});
  // On a thread of the writes: the phases wait on the databases' workers in
  // turn. The promise keeps the failure's own type.
  archiveWritePool()->start([promise, attempt] {
    try {
      promise->addResult(write(*attempt));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return result;
}

}  // namespace pv
