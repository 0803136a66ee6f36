#include "documents/archive/archive_attachments.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <map>
#include <optional>
#include <utility>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "documents/archive/archive_files.h"
#include "documents/archive/archive_writer.h"
#include "documents/attachments/attachment_files.h"

namespace pv {
namespace {

struct ArchiveRow {
  qint64 id = 0;
  QString fileName;
  QString storedPath;
  std::optional<QString> uid;
};

struct SourceBlob {
  std::optional<QString> blobId;
  std::optional<qint64> length;
};

QString attachmentsTable(const AppDatabase& db) {
  return internal::quotedIdentifier(db.tableNamed(u"transaction_attachments").sqlName());
}

std::optional<QString> optionalText(const ResultRow& row, int index) {
  if (row.isNull(index)) return std::nullopt;
  return row.text(index);
}

std::vector<ArchiveRow> archiveRows(AppDatabase& staging) {
  return staging
      .run<std::vector<ArchiveRow>>([&staging](Connection& connection) {
        std::vector<ArchiveRow> rows;
        Statement read = connection.prepare(QStringLiteral("SELECT id, file_name, stored_path, uid FROM %1 ORDER BY id")
                                                .arg(attachmentsTable(staging)));
        while (read.step()) {
          const ResultRow row = read.row();
          rows.push_back({row.integer(0), row.text(1), row.text(2), optionalText(row, 3)});
        }
        return rows;
      })
      .result();
}

std::map<QString, SourceBlob> sourceBlobsByUid(AppDatabase& source) {
  return source
      .run<std::map<QString, SourceBlob>>([&source](Connection& connection) {
        std::map<QString, SourceBlob> byUid;
        Statement read = connection.prepare(QStringLiteral("SELECT uid, blob_id, blob_content_length FROM %1 "
                                                           "WHERE uid IS NOT NULL ORDER BY id")
                                                .arg(attachmentsTable(source)));
        while (read.step()) {
          const ResultRow row = read.row();
          SourceBlob blob{optionalText(row, 1), std::nullopt};
          if (!row.isNull(2)) blob.length = row.integer(2);
          byUid.emplace(row.text(0), std::move(blob));
        }
        return byUid;
      })
      .result();
}

// The extension with its dot; none for a name without one or a dot file.
QString dottedExtensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot) : QString();
}

// A plain file whose real place lies inside the attachments folder: a link,
// or a file reached through a linked folder, may lead anywhere on the disk.
bool isFileInside(const QString& file, const QString& folder) {
  const QFileInfo info(file);
  if (info.isSymLink() || !info.isFile()) return false;
  const QString realFolder = QFileInfo(folder).canonicalFilePath();
  const QString realFile = info.canonicalFilePath();
  return !realFolder.isEmpty() && realFile.startsWith(realFolder + QLatin1Char('/'));
}

QString lastSegment(QString name) {
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

bool isPlainName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  if (name.startsWith(QLatin1Char('.'))) return false;
  // The file system ends a name at U+0000, so the rest would not be the file.
  if (name.contains(QChar(u'\0'))) return false;
  return QFileInfo(name).fileName() == name;
}

QString archiveFreeName(const ArchiveFiles& files, const QString& folder, const QString& name, qint64 length) {
  const QString extension = dottedExtensionOf(name);
  const QString base = name.chopped(extension.size());
  const QDir dir(folder);
  for (int i = 1; i <= 999; ++i) {
    const QString candidate = i == 1 ? name : base + QStringLiteral(" (%1)").arg(i) + extension;
    const QString path = dir.filePath(candidate);
    if (!files.exists(path) || files.size(path) == length) return candidate;
  }
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return QString::number(micros) + extension;
}

void copyAttachmentFiles(ArchiveFiles& files, const Clock& clock, AppDatabase& staging, AppDatabase& source,
                         const QString& sourcePath, const QString& target, std::vector<QString>& copied) {
  const std::vector<ArchiveRow> rows = archiveRows(staging);
  if (rows.empty()) return;
  const std::map<QString, SourceBlob> blobs = sourceBlobsByUid(source);
  // Only the name checks and the received-file lookup are used: no copies
  // are queued through these.
  const DocumentAttachments from(sourcePath, nullptr, clock);
  const DocumentAttachments to(target, nullptr, clock);
  const bool sameFolder = QDir::cleanPath(from.directory()) == QDir::cleanPath(to.directory());

  std::vector<std::pair<qint64, QString>> renamed;
  for (const ArchiveRow& row : rows) {
    std::optional<QString> file;
    bool synced = false;
    const auto blob = row.uid ? blobs.find(*row.uid) : blobs.end();
    if (blob != blobs.end() && blob->second.blobId && blob->second.length) {
      file = from.syncedFileFor(*blob->second.blobId, *blob->second.length);
      synced = file.has_value();
    }
    if (!file && !row.storedPath.isEmpty() && from.isSafeStoredPath(row.storedPath)) {
      const QString stored = from.absolutePath(row.storedPath);
      if (files.size(stored) >= 0) file = stored;
    }
    // No file: the row stays and names a file the archive does not have.
    if (!file || !isFileInside(*file, from.directory())) continue;
    // The archive beside the document already shares the file.
    if (sameFolder && !synced) continue;

    QString name = synced ? lastSegment(row.fileName) : row.storedPath;
    if (!isPlainName(name)) name = QStringLiteral("attachment") + dottedExtensionOf(name);
    const qint64 length = files.size(*file);
    const QString chosen = archiveFreeName(files, to.directory(), name, length);
    const QString destination = QDir(to.directory()).filePath(chosen);
    if (!files.exists(destination)) {
      files.makeFolder(to.directory());
      files.copy(*file, destination);
      copied.push_back(destination);
    }
    if (chosen != row.storedPath) renamed.emplace_back(row.id, chosen);
  }
  if (renamed.empty()) return;
  staging
      .transaction<void>([&staging, &renamed](TransactionContext& tx) {
        Statement update = tx.connection().prepare(
            QStringLiteral("UPDATE %1 SET stored_path = ? WHERE id = ?").arg(attachmentsTable(staging)));
        for (const auto& [id, storedPath] : renamed) {
          update.reset();
          update.bind(1, SqlValue(storedPath)).bind(2, SqlValue(id));
          update.run();
        }
      })
      .waitForFinished();
}

}  // namespace pv
