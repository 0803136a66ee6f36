#include "documents/manager/interim_services.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "core/clock.h"
#include "core/local_day.h"
#include "core/outside_errors.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/schema/setting_keys.h"
#include "database/stamps/document_uid_key_store.h"

namespace pv {
namespace {

// Through "<target>.tmp", so that a failed copy leaves the target as it was.
void copyFileAtomic(const QString& source, const QString& target) {
  const QString working = target + QStringLiteral(".tmp");
  QFile::remove(working);
  if (!QFile::copy(source, working)) throw FileSystemException("could not copy the file", source);
  if (QFileInfo::exists(target) && !QFile::remove(target)) {
    QFile::remove(working);
    throw FileSystemException("could not replace the file", target);
  }
  if (!QFile::rename(working, target)) {
    QFile::remove(working);
    throw FileSystemException("could not move the copy into place", target);
  }
}

}  // namespace

QFuture<StashProbe> NoImportStashProbe::probe(const QString&, const std::optional<QByteArray>&) {
  return QtFuture::makeReadyFuture(StashProbe::notDue);
}

void InterimBackupService::copyDocumentUnit(const QString& source, const QString& destination,
                                            bool includeAttachments) {
  if (!QFileInfo::exists(source)) throw FileSystemException("the document is missing", source);
  if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
    throw FileSystemException("could not create the folder", QFileInfo(destination).absolutePath());
  }
  copyFileAtomic(source, destination);
  if (QFileInfo::exists(sidecarPath(source))) copyFileAtomic(sidecarPath(source), sidecarPath(destination));
  if (!includeAttachments) return;
  const QDir from(QFileInfo(source).dir().filePath(QStringLiteral("attachments")));
  const QDir to(QFileInfo(destination).dir().filePath(QStringLiteral("attachments")));
  if (!from.exists() || from.absolutePath() == to.absolutePath()) return;
  QDirIterator files(from.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    const QString target = to.filePath(from.relativeFilePath(file));
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
      throw FileSystemException("could not create the folder", QFileInfo(target).absolutePath());
    }
    copyFileAtomic(file, target);
  }
}

QFuture<std::optional<QString>> SettingsDocumentRegistry::readLocalDocumentUid(AppDatabase& db) {
  return db.getSetting(QString(settingKeys::kSyncDocumentUid)).then([](std::optional<QString> uid) {
    return uid.has_value() && !uid->isEmpty() ? uid : std::nullopt;
  });
}

QFuture<void> SettingsDocumentRegistry::clearLocalDocumentUid(AppDatabase& db) {
  return db.transaction<void>([&db](TransactionContext& tx) {
    db.clearSetting(tx, QString(settingKeys::kSyncDocumentUid));
    DocumentUidKeyStore(db).clearDocumentUidKey(tx);
  });
}

QFuture<void> SettingsDocumentRegistry::clearFileSide(AppDatabase&, const QString&) {
  return QtFuture::makeReadyFuture();
}

QFuture<void> NoDocumentOpenSteps::reportOpenCorrections(AppDatabase&) { return QtFuture::makeReadyFuture(); }

void NoDocumentOpenSteps::scrubImportedStash(const std::shared_ptr<AppDatabase>& db, const QString&,
                                             const std::optional<QString>&) {
  db->gates().importStashCleanupFinished();
}

QFuture<void> NoDocumentOpenSteps::checkPendingAudit(AppDatabase&) { return QtFuture::makeReadyFuture(); }

std::shared_ptr<DocumentManagerServices> defaultDocumentManagerServices() {
  auto services = std::make_shared<DocumentManagerServices>();
  services->clock = std::make_shared<SystemClock>();
  services->backups = std::make_shared<InterimBackupService>();
  services->importStashScrub = std::make_shared<NoImportStashScrub>();
  services->clientDefaults = std::make_shared<SystemClientDefaults>();
  services->computerClock = std::make_shared<ZoneComputerClock>();
  services->stashProbe = std::make_shared<NoImportStashProbe>();
  services->registry = std::make_shared<SettingsDocumentRegistry>();
  services->openSteps = std::make_shared<NoDocumentOpenSteps>();
  return services;
}

}  // namespace pv
