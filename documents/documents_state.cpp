#include "documents/documents_state.h"

#include <QDir>

#include "database/database.h"
#include "documents/lock/document_lock.h"
#include "documents/lock/lock_platform.h"
#include "documents/lock/machine_identifier.h"
#include "documents/recents/document_meta.h"
#include "documents/recents/recent_documents.h"
#include "app/preferences/preference_file.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"

namespace pv {

const ComputedProvider<QString> applicationSupportDirectoryProvider(
    QStringLiteral("applicationSupportDirectoryProvider"),
    [](Ref&) { return applicationSupportFolder(); });

const ComputedProvider<QString> documentSupportFolderProvider(
    QStringLiteral("documentSupportFolderProvider"), [](Ref& ref) {
      return QDir(ref.watch(applicationSupportDirectoryProvider)).filePath(QStringLiteral("Pennyvane"));
    });

const ComputedProvider<std::shared_ptr<const LockPlatform>> lockPlatformProvider(
    QStringLiteral("lockPlatformProvider"),
    [](Ref&) { return std::make_shared<const LockPlatform>(systemLockPlatform()); });

const ComputedProvider<std::shared_ptr<MachineIdentifier>> machineIdentifierProvider(
    QStringLiteral("machineIdentifierProvider"), [](Ref& ref) {
      return std::make_shared<MachineIdentifier>(ref.watch(applicationSupportDirectoryProvider),
                                                 ref.watch(atomicFileWriterProvider));
    });

const ComputedProvider<std::shared_ptr<DocumentLock>> documentLockProvider(
    QStringLiteral("documentLockProvider"), [](Ref& ref) {
      return std::make_shared<DocumentLock>(*ref.watch(lockPlatformProvider), ref.watch(machineIdentifierProvider));
    });

const ComputedProvider<std::shared_ptr<RecentDocuments>> recentDocumentsStoreProvider(
    QStringLiteral("recentDocumentsStoreProvider"), [](Ref& ref) {
      return std::make_shared<RecentDocuments>(ref.watch(documentSupportFolderProvider),
                                               ref.watch(atomicFileWriterProvider));
    });

const SettableProvider<int> recentDocumentsRereadProvider(QStringLiteral("recentDocumentsRereadProvider"), 0);

const FutureProvider<std::vector<DocumentMeta>> recentDocumentsProvider(
    QStringLiteral("recentDocumentsProvider"), [](Ref& ref) -> std::optional<QFuture<std::vector<DocumentMeta>>> {
      ref.watch(documentManagerProvider);
      ref.watch(recentDocumentsRereadProvider);
      return ref.watch(recentDocumentsStoreProvider)->readRecentDocuments();
    });

QString openDocumentFilePath(Ref& ref) {
  const DocumentSession& session = ref.watch(documentManagerProvider);
  if (!session.path.isEmpty()) return session.path;
  return QDir(ref.watch(documentSupportFolderProvider)).filePath(QStringLiteral("pennyvane.db"));
}

void rereadRecentDocuments(StateContainer& container) {
  container.set(recentDocumentsRereadProvider, container.read(recentDocumentsRereadProvider) + 1);
}

}  // namespace pv
