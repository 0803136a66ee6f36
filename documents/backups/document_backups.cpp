#include "documents/backups/document_backups.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "core/clock.h"
#include "documents/backups/backup_steps.h"

namespace pv {
namespace {

using backup_steps::kExtension;
using backup_steps::normalised;
using backup_steps::removeIfThere;

QString baseNameOf(const QString& documentPath) { return QFileInfo(documentPath).completeBaseName(); }

}  // namespace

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
    (void)QtConcurrent::run([folder, base = baseNameOf(path)] { backup_steps::pruneIn(folder, base); });
    return destination;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<BackupEntry> DocumentBackups::list(const QString& documentPath) const {
  try {
    backup_steps::removeLeftoverCopies(backupFolder(documentPath), baseNameOf(documentPath));
    return backup_steps::listIn(backupFolder(documentPath), baseNameOf(documentPath));
  } catch (...) {
    return {};
  }
}

void DocumentBackups::prune(const QString& documentPath) const {
  backup_steps::pruneIn(backupFolder(documentPath), baseNameOf(documentPath));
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

void DocumentBackups::restore(const QString& backupPath, const QString& documentPath) {
  restoreFile(backupPath, documentPath, files_, steps_);
}

bool DocumentBackups::isSoundDocument(const QString& path, const DocumentKey* key) { return quickCheckOk(path, key); }

void DocumentBackups::copyDocumentUnit(const QString& source, const QString& destination, bool includeAttachments) {
  copyUnit(source, destination, includeAttachments);
}

}  // namespace pv
