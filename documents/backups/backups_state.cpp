#include "documents/backups/backups_state.h"

#include <QtConcurrent/QtConcurrentRun>

#include "core/clock.h"
#include "documents/backups/document_backups.h"
#include "documents/documents_state.h"
#include "app/state/future_value.h"

namespace pv {

const ComputedProvider<std::shared_ptr<Clock>> backupClockProvider(
    QStringLiteral("backupClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<DocumentBackups>> backupServiceProvider(
    QStringLiteral("backupServiceProvider"), [](Ref& ref) {
      const std::shared_ptr<Clock> clock = ref.watch(backupClockProvider);
      // The service holds the clock by reference: keep it with the service.
      auto* service = new DocumentBackups(ref.watch(applicationSupportDirectoryProvider), *clock);
      return std::shared_ptr<DocumentBackups>(service, [clock](DocumentBackups* made) { delete made; });
    });

const SettableProvider<int> backupEpochProvider(QStringLiteral("backupEpochProvider"), 0);

const FutureProvider<std::vector<BackupEntry>> backupsProvider(
    QStringLiteral("backupsProvider"), [](Ref& ref) -> std::optional<QFuture<std::vector<BackupEntry>>> {
      (void)ref.watch(backupEpochProvider);
      const QString path = openDocumentFilePath(ref);
      const std::shared_ptr<DocumentBackups> service = ref.watch(backupServiceProvider);
      return QtConcurrent::run([service, path] { return service->list(path); });
    });

void bumpBackupEpoch(StateContainer& container) {
  container.set(backupEpochProvider, container.read(backupEpochProvider) + 1);
}

}  // namespace pv
