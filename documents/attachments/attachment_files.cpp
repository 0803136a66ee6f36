#include "documents/attachments/attachment_files.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "core/clock.h"
#include "core/error.h"
#include "core/outside_errors.h"
#include "core/pool_task.h"
#include "database/schema/attachment_files.h"
#include "documents/backups/document_backups.h"

namespace pv {
namespace {

bool inside(const QString& folder, const QString& path) {
  return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

bool isPartFile(const QString& path) {
  static const QRegularExpression part(QStringLiteral("\\.\\d{16,}\\.part$"));
  return part.match(path).hasMatch();
}

// The extension with its dot; none for a name without one or a dot file.
QString extensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot) : QString();
}

QString freeName(const QDir& folder, const QString& sourcePath) {
  const QString base = QFileInfo(sourcePath).fileName();
  const QString extension = extensionOf(base);
  const QString stem = base.chopped(extension.size());
  QString candidate = base;
  for (int n = 1; QFileInfo::exists(folder.filePath(candidate)); ++n) {
    candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
  }
  return candidate;
}

}  // namespace

AttachmentCopyChains::AttachmentCopyChains() = default;

AttachmentCopyChains::~AttachmentCopyChains() {
  for (auto& [folder, lane] : lanes_) lane->waitForDone();
}

QFuture<QString> AttachmentCopyChains::enqueue(const QString& folder, std::function<QString()> copy) {
  const std::lock_guard lock(mutex_);
  std::unique_ptr<QThreadPool>& lane = lanes_[folder];
  if (!lane) {
    lane = std::make_unique<QThreadPool>();
    lane->setMaxThreadCount(1);
  }
  // The error keeps its own type; a failed copy ends only its own.
  return runOnPool<QString>(std::move(copy), lane.get());
}

bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name.size() > 200 || name == u"." || name == u"..") return false;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c)) return false;
  }
  if (name.endsWith(QLatin1Char('.')) || name.back().isSpace()) return false;
  static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
  return !reserved.match(name).hasMatch();
}

QString guessMimeType(const QString& fileName) { return mimeTypeForFileName(fileName); }

DocumentAttachments::DocumentAttachments(QString documentPath, std::shared_ptr<AttachmentCopyChains> chains,
                                         const Clock& clock)
    : documentPath_(std::move(documentPath)), chains_(std::move(chains)), clock_(clock) {}

QString DocumentAttachments::directory() const {
  return QDir(QFileInfo(documentPath_).absolutePath()).filePath(QStringLiteral("attachments"));
}

QString DocumentAttachments::syncedRoot() const { return QDir(directory()).filePath(QStringLiteral(".synced")); }

QString DocumentAttachments::absolutePath(const QString& storedName) const {
  return QDir(directory()).filePath(storedName);
}

QFuture<QString> DocumentAttachments::copyIn(const QString& sourcePath) {
  const QString folder = directory();
  return chains_->enqueue(folder, [folder, sourcePath] {
    if (!QDir().mkpath(folder)) throw FileSystemException("could not create the attachments folder", folder);
    const QString stored = freeName(QDir(folder), sourcePath);
    DocumentBackups::copyFileAtomic(sourcePath, QDir(folder).filePath(stored));
    return stored;
  });
}

bool DocumentAttachments::isSafeStoredPath(const QString& storedName) const {
  if (!isPlainStoredName(storedName) || QFileInfo(storedName).fileName() != storedName) return false;
  return inside(directory(), absolutePath(storedName));
}

std::function<bool(const QString&)> DocumentAttachments::safeStoredPathTest() const {
  return [folder = directory()](const QString& name) {
    return isPlainStoredName(name) && QFileInfo(name).fileName() == name && inside(folder, QDir(folder).filePath(name));
  };
}

QFuture<void> DocumentAttachments::deleteFile(const QString& storedName) const {
  if (!isSafeStoredPath(storedName)) return QtFuture::makeReadyFuture();
  return runOnPool<void>([path = absolutePath(storedName)] {
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
      throw FileSystemException("could not delete the attachment", path);
    }
  });
}

std::optional<qint64> DocumentAttachments::storedLength(const QString& storedName) const {
  if (!isSafeStoredPath(storedName)) return std::nullopt;
  const QFileInfo file(absolutePath(storedName));
  if (!file.isFile()) return std::nullopt;
  return file.size();
}

std::optional<QString> DocumentAttachments::syncedDirectory(const QString& blobId) const {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  if (!valid.match(blobId).hasMatch()) return std::nullopt;
  return QDir(syncedRoot()).filePath(blobId);
}

std::optional<QString> DocumentAttachments::syncedTargetFor(const QString& blobId, const QString& fileName) const {
  const std::optional<QString> folder = syncedDirectory(blobId);
  if (!folder) return std::nullopt;
  QString name = fileName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  if (!isPlainFileName(name)) {
    static const QRegularExpression safeExtension(QStringLiteral("^\\.[A-Za-z0-9]{1,10}$"));
    const QString extension = extensionOf(name);
    name = QStringLiteral("attachment") + (safeExtension.match(extension).hasMatch() ? extension : QString());
  }
  const QString target = QDir(*folder).filePath(name);
  if (!inside(*folder, target)) return std::nullopt;
  return target;
}

std::optional<QString> DocumentAttachments::syncedFileFor(const QString& blobId, qint64 length) const {
  const std::optional<QString> folder = syncedDirectory(blobId);
  if (!folder || !QFileInfo(*folder).isDir()) return std::nullopt;
  for (const QFileInfo& entry : QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    if (isPartFile(entry.filePath())) continue;
    if (entry.size() == length) return entry.absoluteFilePath();
  }
  return std::nullopt;
}

QFuture<void> DocumentAttachments::writeSyncedAtomic(const QString& target, QByteArray bytes) const {
  if (!inside(syncedRoot(), target)) {
    return QtFuture::makeExceptionalFuture(
        std::make_exception_ptr(ArgumentError("path", "not inside the synced attachments folder")));
  }
  return runOnPool<void>([target, bytes = std::move(bytes)] {
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
      throw FileSystemException("could not create the synced folder", target);
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString part = target + QStringLiteral(".%1.part").arg(micros, 16, 10, QLatin1Char('0'));
    QFile file(part);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
      QFile::remove(part);
      throw FileSystemException("could not write the received attachment", target);
    }
  });
}

void DocumentAttachments::sweepPartFiles() const {
  const QString root = syncedRoot();
  if (!QFileInfo(root).isDir()) return;
  const QDateTime limit = clock_.now().addSecs(-kStalePartFileSeconds);
  QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    if (!isPartFile(path)) continue;
    if (files.fileInfo().lastModified() < limit && !QFile::remove(path)) return;
  }
}

}  // namespace pv
