#include "documents/backups/document_backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QDateTime>

#include <algorithm>
#include <mutex>
#include <set>

#include "documents/backups/backup_steps.h"
#include "app/text/app_localizations.h"

namespace pv {
namespace {

using backup_steps::kExtension;

const QString kPreMigration = QStringLiteral("pre-migration-v");
const QString kPreDowngrade = QStringLiteral("pre-downgrade-v");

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

// The working files this process's copies write now.
std::mutex runningMutex;
std::multiset<QString>& runningCopies() {
  static std::multiset<QString> paths;
  return paths;
}

bool isRunning(const QString& workingPath) {
  const std::lock_guard lock(runningMutex);
  return runningCopies().contains(workingPath);
}

// A copy writes its working file all the time it runs.
constexpr qint64 kQuietSeconds = 120;

}  // namespace

namespace backup_steps {

RunningCopy::RunningCopy(QString workingPath) : workingPath_(normalised(workingPath)) {
  const std::lock_guard lock(runningMutex);
  runningCopies().insert(workingPath_);
}

RunningCopy::~RunningCopy() {
  const std::lock_guard lock(runningMutex);
  runningCopies().erase(runningCopies().find(workingPath_));
}

void removeLeftoverCopies(const QString& folder, const QString& baseName) {
  try {
    const QDir dir(folder);
    if (!dir.exists()) return;
    const QString working = QStringLiteral(".tmp");
    const QString journal = QStringLiteral("-journal");
    const QString keys = QStringLiteral(".pvkeys");
    const QDateTime quietSince = QDateTime::currentDateTimeUtc().addSecs(-kQuietSeconds);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.tmp"), QStringLiteral("*.tmp-journal")},
                                                  QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
      QString copy = file.absoluteFilePath();
      if (copy.endsWith(journal)) copy.chop(journal.size());
      QString name = QFileInfo(copy).fileName().chopped(working.size());
      if (name.endsWith(keys)) name.chop(keys.size());
      if (!BackupEntry::fromFile(name, baseName, 0)) continue;
      if (isRunning(normalised(copy)) || file.lastModified().toUTC() > quietSince) continue;
      QFile::remove(file.absoluteFilePath());
    }
  } catch (...) {
    // What cannot be removed now is tried again at the next listing.
  }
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
  removeLeftoverCopies(folder, baseName);
  try {
    for (const BackupEntry& entry : DocumentBackups::entriesToPrune(listIn(folder, baseName))) {
      if (QFile::remove(entry.path)) removeIfThere(DocumentBackupService::sidecarPath(entry.path));
    }
  } catch (...) {
    // Pruning never fails a backup: what it could not delete stays.
  }
}

}  // namespace backup_steps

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
