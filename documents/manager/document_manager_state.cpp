#include "documents/manager/document_manager_state.h"

#include <QDir>

#include "app/state/state_container.h"
#include "database/engine/state_error.h"
#include "documents/documents_state.h"
#include "documents/manager/document_manager.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/manager/interim_services.h"
#include "app/state/database_provider.h"

namespace pv {

const ComputedProvider<std::shared_ptr<DocumentManagerServices>> documentManagerServicesProvider(
    QStringLiteral("documentManagerServicesProvider"), [](Ref& ref) { return defaultDocumentManagerServices(ref.watch(backupServiceProvider)); });

const ComputedProvider<QString> defaultDocumentPathProvider(
    QStringLiteral("defaultDocumentPathProvider"), [](Ref& ref) {
      const QString folder = ref.watch(documentSupportFolderProvider);
      QDir().mkpath(folder);
      return QDir(folder).filePath(QStringLiteral("pennyvane.db"));
    });

const SettableProvider<std::optional<QString>> documentOpenErrorProvider(QStringLiteral("documentOpenErrorProvider"),
                                                                         std::nullopt);
const SettableProvider<std::optional<QString>> pendingUnlockPathProvider(QStringLiteral("pendingUnlockPathProvider"),
                                                                         std::nullopt);
const SettableProvider<std::optional<QString>> pendingLockUncertainPathProvider(
    QStringLiteral("pendingLockUncertainPathProvider"), std::nullopt);
const SettableProvider<std::optional<QString>> pendingEmptyDocumentPathProvider(
    QStringLiteral("pendingEmptyDocumentPathProvider"), std::nullopt);
const SettableProvider<std::optional<DamagedDocument>> pendingDamagedDocumentProvider(
    QStringLiteral("pendingDamagedDocumentProvider"), std::nullopt);

Override documentManagerOverride() {
  return Override::of(documentManagerProvider,
                      ControllerProvider<DocumentSessionController>(QStringLiteral("documentManagerProvider"), [] {
                        return std::make_unique<DocumentManager>();
                      }));
}

DocumentManager& documentManagerOf(StateContainer& container) {
  auto* const manager = dynamic_cast<DocumentManager*>(&container.controller(documentManagerProvider));
  if (manager == nullptr) throw StateError("documentManagerOf: the container has no document manager");
  return *manager;
}

}  // namespace pv
