#include "documents/backups/document_backups.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/clock.h"
#include "core/outside_errors.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "documents/file_step_hook.h"
#include "app/text/app_localizations.h"

namespace pv {
namespace {

const QString kExtension = QStringLiteral(".pvdb");
const QString kPreMigration = QStringLiteral("pre-migration-v");
const QString kPreDowngrade = QStringLiteral("pre-downgrade-v");

QString normalised(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

QString baseNameOf(const QString& documentPath) { return QFileInfo(documentPath).completeBaseName(); }

bool removeIfThere(const QString& path) { return !QFileInfo::exists(path) || QFile::remove(path); }

bool removeIfThere(BackupFiles& files, const QString& path) { return !QFileInfo::exists(path) || files.remove(path); }

void renameOver(BackupFiles& files, const QString& from, const QString& to) {
  if (!files.rename(from, to)) throw FileSystemException("could not move the working file into place", to);
}

void makeParentFolder(BackupFiles& files, const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!files.makeFolder(folder)) throw FileSystemException("could not create the folder", folder);
}

void copyOrThrow(BackupFiles& files, const QString& from, const QString& to, const char* what) {
  if (!files.copy(from, to)) throw FileSystemException(what, from);
}

// The moment from the six numbers, rolled over like a calendar (month 13 is
// January of the next year).
std::optional<QDateTime> localMoment(const QString& stamp) {
  bool ok[6] = {};
  const int year = stamp.mid(0, 4).toInt(&ok[0]);
  const int month = stamp.mid(4, 2).toInt(&ok[1]);
  const int day = stamp.mid(6, 2).toInt(&ok[2]);
  const int hour = stamp.mid(9, 2).toInt(&ok[3]);
  const int minute = stamp.mid(11, 2).toInt(&ok[4]);
  const int second = stamp.mid(13, 2).toInt(&ok[5]);
  if (!std::all_of(std::begin(ok), std::end(ok), [](bool each) { return each; })) return std::nullopt;
  const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
  const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
  const QDateTime moment = midnight.addSecs(qint64{hour} * 3600 + qint64{minute} * 60 + second);
  if (!moment.isValid()) return std::nullopt;
  return moment;
}

std::vector<BackupEntry> listIn(const QString& folder, const QString& baseName) {
  std::vector<BackupEntry> entries;
  QDir dir(folder);
  if (!dir.exists()) return entries;
  const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.pvdb")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& file : files) {
    if (file.isSymLink() || !file.fileName().endsWith(kExtension)) continue;
    if (std::optional<BackupEntry> entry = BackupEntry::fromFile(file.absoluteFilePath(), baseName, file.size())) {
      entries.push_back(std::move(*entry));
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const BackupEntry& a, const BackupEntry& b) { return a.takenAt > b.takenAt; });
  return entries;
}

void pruneIn(const QString& folder, const QString& baseName) {
  try {
    for (const BackupEntry& entry : DocumentBackups::entriesToPrune(listIn(folder, baseName))) {
      if (QFile::remove(entry.path)) removeIfThere(DocumentBackupService::sidecarPath(entry.path));
    }
  } catch (...) {
    // Pruning never fails a backup: what it could not delete stays.
  }
}

}  // namespace

std::optional<BackupEntry> BackupEntry::fromFile(const QString& path, const QString& documentBaseName,
                                                 qint64 sizeBytes) {
  const QString fileName = QFileInfo(path).fileName();
  if (!fileName.endsWith(kExtension)) return std::nullopt;
  const QString name = fileName.chopped(kExtension.size());
  static const QRegularExpression current(QStringLiteral("^(.+)_bk_(\\d{8}-\\d{6})_(.+)$"));
  static const QRegularExpression older(QStringLiteral("^(.+)\\.v(\\d+)\\.([\\dT\\-]+)$"));
  if (const QRegularExpressionMatch match = current.match(name); match.hasMatch()) {
    if (match.captured(1) != documentBaseName) return std::nullopt;
    const QString stamp = match.captured(2);
    if (stamp.size() != 15) return std::nullopt;
    std::optional<QDateTime> moment = localMoment(stamp);
    if (!moment) return std::nullopt;
    return BackupEntry{path, *moment, match.captured(3), sizeBytes};
  }
  if (const QRegularExpressionMatch match = older.match(name); match.hasMatch()) {
    if (match.captured(1) != documentBaseName) return std::nullopt;
    bool ok = false;
    const qlonglong version = match.captured(2).toLongLong(&ok);
    if (!ok) return std::nullopt;
    QString stamp = match.captured(3);
    if (const qsizetype t = stamp.indexOf(QLatin1Char('T')); t >= 0) {
      stamp = stamp.left(t + 1) + stamp.mid(t + 1).replace(QLatin1Char('-'), QLatin1Char(':'));
    }
    const QDateTime moment = QDateTime::fromString(stamp, Qt::ISODate);
    if (!moment.isValid()) return std::nullopt;
    return BackupEntry{path, moment, kPreMigration + QString::number(version), sizeBytes};
  }
  return std::nullopt;
}

QString BackupEntry::displayReasonIn(const AppLocalizations& words) const {
  static const std::pair<const char*, const char*> fixed[] = {
      {"on-open", "On open"},
      {"manual", "Manual"},
      {"pre-import", "Before import"},
      {"pre-restore", "Before restore"},
      {"pre-catch-up", "Before posting scheduled transactions"},
      {"pre-split-correction", "Before correcting split lines"},
      {"pre-dates-correction", "Before correcting dates"},
      {"pre-source-correction", "Before correcting data sources"},
      {"pre-archive", "Before archiving"},
  };
  for (const auto& [stored, shown] : fixed) {
    if (reason == QLatin1String(stored)) return QString::fromLatin1(shown);
  }
  if (reason.startsWith(kPreMigration)) return words.settingsBackupReasonPreMigration(reason.mid(kPreMigration.size()));
  if (reason.startsWith(kPreDowngrade)) return words.settingsBackupReasonPreDowngrade(reason.mid(kPreDowngrade.size()));
  return reason;
}

DocumentBackups::DocumentBackups(QString supportFolder, const Clock& clock, BackupFiles& files,
                                 std::shared_ptr<const FileStepHook> steps)
    : supportFolder_(normalised(supportFolder)), clock_(clock), files_(files), steps_(std::move(steps)) {}

QString DocumentBackups::pathKey(const QString& absolutePath) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const QChar unit : absolutePath) {
    hash ^= unit.unicode();
    hash *= 0x100000001b3ULL;
  }
  hash &= 0x7fffffffffffffffULL;
  return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString DocumentBackups::backupFolder(const QString& documentPath) const {
  const QString document = normalised(documentPath);
  if (document.startsWith(supportFolder_ + QLatin1Char('/'))) {
    return QDir(QFileInfo(document).absolutePath()).filePath(QStringLiteral("Backups"));
  }
  return QDir(supportFolder_).filePath(QStringLiteral("Pennyvane/ExternalBackups/") + pathKey(document));
}

QString DocumentBackups::backupName(const QString& documentPath, const QString& reason) const {
  const QString stamp = clock_.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  return baseNameOf(documentPath) + QStringLiteral("_bk_") + stamp + QLatin1Char('_') + reason + kExtension;
}

std::optional<QString> DocumentBackups::snapshotFile(const QString& path, const QString& reason) {
  return snapshotFile(path, reason, {});
}

std::optional<QString> DocumentBackups::snapshotFile(const QString& path, const QString& reason,
                                                     const SerializeRunner& serialize) {
  try {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    const QString folder = backupFolder(path);
    if (!files_.makeFolder(folder)) return std::nullopt;
    const QString destination = QDir(folder).filePath(backupName(path, reason));
    if (serialize) {
      serialize([&] { copyDocument(path, destination, files_); });
    } else {
      copyDocument(path, destination, files_);
    }
    if (QFileInfo::exists(sidecarPath(path))) {
      try {
        copyFileAtomic(sidecarPath(path), sidecarPath(destination), files_);
      } catch (...) {
        // Without its key slots the copy cannot be opened, and restoring
        // it would take the document's slots away.
        removeIfThere(files_, destination);
        throw;
      }
    }
    // Not awaited: the next snapshot may begin while it runs.
    (void)QtConcurrent::run([folder, base = baseNameOf(path)] { pruneIn(folder, base); });
    return destination;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<BackupEntry> DocumentBackups::list(const QString& documentPath) const {
  try {
    return listIn(backupFolder(documentPath), baseNameOf(documentPath));
  } catch (...) {
    return {};
  }
}

void DocumentBackups::prune(const QString& documentPath) const {
  pruneIn(backupFolder(documentPath), baseNameOf(documentPath));
}

std::vector<QString> DocumentBackups::leftoverWorkingFiles(const QString& documentPath) const {
  std::vector<QString> found;
  try {
    const QDir dir(backupFolder(documentPath));
    if (!dir.exists()) return found;
    const QString base = baseNameOf(documentPath);
    const QString working = QStringLiteral(".tmp");
    const QString keys = QStringLiteral(".pvkeys");
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
      QString name = file.fileName().chopped(working.size());
      if (name.endsWith(keys)) name.chop(keys.size());
      if (BackupEntry::fromFile(name, base, 0)) found.push_back(file.absoluteFilePath());
    }
  } catch (...) {
    found.clear();
  }
  return found;
}

bool DocumentBackups::hasSnapshotToday(const QString& path) {
  const QDate today = clock_.now().toLocalTime().date();
  const std::vector<BackupEntry> entries = list(path);
  return std::any_of(entries.begin(), entries.end(), [&](const BackupEntry& entry) {
    return entry.reason == QLatin1String("on-open") && entry.takenAt.date() == today;
  });
}

QString DocumentBackups::copyDocument(const QString& source, const QString& destination, BackupFiles& files) {
  makeParentFolder(files, destination);
  const QString working = destination + QStringLiteral(".tmp");
  if (!removeIfThere(files, working)) throw FileSystemException("could not remove the working file", working);
  bool consistent = false;
  try {
    Connection connection = Connection::open(source, Connection::OpenMode::readWrite);
    applyUntrustedFilePrecautions(connection);
    // The target as a bound value: a path can never change the statement.
    Statement vacuum = connection.prepare("VACUUM INTO ?");
    vacuum.bind(1, SqlValue(working));
    (void)vacuum.step();
    consistent = true;
  } catch (...) {
    removeIfThere(working);  // an encrypted document always lands here
  }
  try {
    if (!consistent) copyOrThrow(files, source, working, "could not copy the document");
    renameOver(files, working, destination);
  } catch (...) {
    removeIfThere(working);
    throw;
  }
  return destination;
}

void DocumentBackups::copyFileAtomic(const QString& source, const QString& destination, BackupFiles& files) {
  const QString working = destination + QStringLiteral(".tmp");
  if (!removeIfThere(files, working)) throw FileSystemException("could not remove the working file", working);
  try {
    copyOrThrow(files, source, working, "could not copy the file");
    renameOver(files, working, destination);
  } catch (...) {
    removeIfThere(working);
    throw;
  }
}

void DocumentBackups::restore(const QString& backupPath, const QString& documentPath) {
  restoreFile(backupPath, documentPath, files_, steps_);
}

bool DocumentBackups::isSoundDocument(const QString& path, const DocumentKey* key) { return quickCheckOk(path, key); }

void DocumentBackups::copyDocumentUnit(const QString& source, const QString& destination, bool includeAttachments) {
  copyUnit(source, destination, includeAttachments);
}

void DocumentBackups::copyUnit(const QString& source, const QString& destination, bool includeAttachments) {
  copyDocument(source, destination);
  if (QFileInfo::exists(sidecarPath(source))) copyFileAtomic(sidecarPath(source), sidecarPath(destination));
  if (!includeAttachments) return;
  const QString from = QDir(QFileInfo(source).absolutePath()).filePath(QStringLiteral("attachments"));
  const QString to = QDir(QFileInfo(destination).absolutePath()).filePath(QStringLiteral("attachments"));
  if (!QFileInfo(from).isDir() || normalised(from) == normalised(to)) return;
  if (!QDir().mkpath(to)) throw FileSystemException("could not create the folder", to);
  // Plain files only: links are neither followed nor copied.
  QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
    makeParentFolder(systemBackupFiles(), target);
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
      throw FileSystemException("could not replace the attachment", target);
    }
    if (!QFile::copy(file, target)) throw FileSystemException("could not copy the attachment", file);
  }
}

// The document and its sidecar change by renames that leave every state on
// disk one an open understands (settleInterruptedSteps): the backup is
// copied beside the document as ".restore.tmp" and its sidecar as
// ".pvkeys.tmp"; the document's own sidecar is set aside as ".pvkeys.bak";
// then the copy replaces the document, the backup's sidecar follows and the
// set-aside one goes. While ".restore.tmp" is there the restore has not
// happened and the set-aside sidecar is the document's; once it is gone the
// document is the backup and ".pvkeys.tmp" holds its slots. A failure before
// the document's rename leaves the document and its sidecar as they were.
void DocumentBackups::restoreFile(const QString& backupPath, const QString& documentPath, BackupFiles& files,
                                  const std::shared_ptr<const FileStepHook>& steps) {
  const QString working = documentPath + QStringLiteral(".restore.tmp");
  const QString keys = sidecarPath(documentPath);
  const QString incoming = keys + QStringLiteral(".tmp");
  const QString setAside = keys + QStringLiteral(".bak");
  const bool backupHasKeys = QFileInfo::exists(sidecarPath(backupPath));
  const bool documentHasKeys = QFileInfo::exists(keys);
  bool keysSetAside = false;
  bool replaced = false;
  try {
    if (!removeIfThere(files, working)) throw FileSystemException("could not remove the working file", working);
    copyOrThrow(files, backupPath, working, "could not copy the backup");
    reachedStep(steps, "backup copied aside");
    // Only a sound plain database may take the document's key slots away:
    // an encrypted copy without its sidecar could never be opened again.
    if (!backupHasKeys && documentHasKeys && !quickCheckOk(working)) throw BackupRestoreRefusedException(backupPath);
    if (backupHasKeys) {
      if (!removeIfThere(files, incoming)) throw FileSystemException("could not remove the working file", incoming);
      copyOrThrow(files, sidecarPath(backupPath), incoming, "could not copy the key sidecar");
      reachedStep(steps, "backup key slots copied aside");
    }
    for (const char* suffix : {"-wal", "-shm"}) {
      const QString leftover = documentPath + QLatin1String(suffix);
      if (!removeIfThere(files, leftover)) throw FileSystemException("could not remove the old log", leftover);
    }
    reachedStep(steps, "old logs removed");
    if (documentHasKeys) {
      if (!removeIfThere(files, setAside)) throw FileSystemException("could not remove the working file", setAside);
      renameOver(files, keys, setAside);
      keysSetAside = true;
      reachedStep(steps, "key slots set aside");
    }
    renameOver(files, working, documentPath);
    replaced = true;
    reachedStep(steps, "backup in place");
    if (backupHasKeys) {
      renameOver(files, incoming, keys);
      reachedStep(steps, "backup key slots in place");
    }
    if (keysSetAside) {
      // Slots of a file that is gone; when they cannot go now, the next
      // open removes them.
      if (!removeIfThere(files, setAside)) throw FileSystemException("could not remove the old key sidecar", setAside);
      reachedStep(steps, "old key slots removed");
    }
  } catch (...) {
    // Past the document's rename the slots waiting beside it are its own:
    // the next open puts them in place.
    if (!replaced) {
      if (keysSetAside) (void)files.rename(setAside, keys);
      removeIfThere(working);
      removeIfThere(incoming);
    }
    throw;
  }
}

bool DocumentBackups::quickCheckOk(const QString& path, const DocumentKey* key) {
  if (!QFileInfo(path).isFile()) return false;
  try {
    Connection connection = Connection::open(path, Connection::OpenMode::readWrite);
    // The key goes first: SQLCipher reads nothing of the file before it.
    if (key != nullptr) executeKeyStatement(connection, *key);
    applyUntrustedFilePrecautions(connection);
    Statement check = connection.prepare("PRAGMA quick_check");
    if (!check.step()) return false;
    const ResultRow row = check.row();
    if (row.type(0) != SqlType::text || row.text(0) != QLatin1String("ok")) return false;
    return !check.step();
  } catch (...) {
    return false;
  }
}

bool DocumentBackups::deleteBackup(const QString& backupPath) {
  return removeIfThere(backupPath) && removeIfThere(sidecarPath(backupPath));
}

std::vector<BackupEntry> DocumentBackups::entriesToPrune(const std::vector<BackupEntry>& newestFirst) {
  if (newestFirst.size() <= static_cast<std::size_t>(kBackupsKept)) return {};
  std::set<QString> reasons;
  std::vector<bool> kept(newestFirst.size(), false);
  for (std::size_t i = 0; i < newestFirst.size(); ++i) kept[i] = reasons.insert(newestFirst[i].reason).second;
  std::size_t toDelete = newestFirst.size() - static_cast<std::size_t>(kBackupsKept);
  std::vector<BackupEntry> picked;
  for (std::size_t i = newestFirst.size(); i-- > 0 && picked.size() < toDelete;) {
    if (!kept[i]) picked.push_back(newestFirst[i]);
  }
  return picked;
}

}  // namespace pv
