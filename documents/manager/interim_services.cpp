#include "documents/manager/interim_services.h"

#include "core/clock.h"
#include "core/local_day.h"
#include "core/outside_errors.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/stamps/document_uid_key_store.h"
#include "documents/post_open/post_open_steps.h"

namespace pv {

QFuture<StashProbe> NoImportStashProbe::probe(const QString&, const std::optional<QByteArray>&) {
  return QtFuture::makeReadyFuture(StashProbe::notDue);
}

QFuture<std::optional<QString>> SettingsDocumentRegistry::readLocalDocumentUid(AppDatabase& db) {
  // Read and judged on the worker: nothing continues the worker's future.
  return db.run<std::optional<QString>>([&db](Connection& connection) -> std::optional<QString> {
    std::optional<QString> uid = readSetting(connection, db.settings(), QString(settingKeys::kSyncDocumentUid));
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

std::shared_ptr<DocumentManagerServices> defaultDocumentManagerServices(std::shared_ptr<DocumentBackupService> backups) {
  auto services = std::make_shared<DocumentManagerServices>();
  services->clock = std::make_shared<SystemClock>();
  services->backups = std::move(backups);
  services->importStashScrub = std::make_shared<NoImportStashScrub>();
  services->clientDefaults = std::make_shared<SystemClientDefaults>();
  services->computerClock = std::make_shared<ZoneComputerClock>();
  services->stashProbe = std::make_shared<NoImportStashProbe>();
  services->registry = std::make_shared<SettingsDocumentRegistry>();
  services->openSteps = std::make_shared<PostOpenSteps>(services->backups);
  return services;
}

}  // namespace pv
