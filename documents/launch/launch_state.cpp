#include "documents/launch/launch_state.h"

#include <QObject>

#include "app/state/state_container.h"
#include "documents/documents_state.h"
#include "documents/launch/document_open_channel.h"
#include "documents/launch/last_active_document.h"
#include "documents/manager/document_manager_state.h"
#include "app/preferences/preference_file.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"

namespace pv {

LaunchCoverToken LaunchCoverToken::make() {
  LaunchCoverToken token;
  token.identity_ = std::make_shared<const int>(0);
  return token;
}

const SettableProvider<bool> launchCoverProvider(QStringLiteral("launchCoverProvider"), false);
const SettableProvider<bool> launchFileCoverProvider(QStringLiteral("launchFileCoverProvider"), false);
const SettableProvider<LaunchCoverOwners> launchFileCoverOwnersProvider(
    QStringLiteral("launchFileCoverOwnersProvider"), {});
const SettableProvider<std::optional<LaunchCoverToken>> pendingUnlockOwnerTokenProvider(
    QStringLiteral("pendingUnlockOwnerTokenProvider"), std::nullopt);
const SettableProvider<std::optional<LaunchCoverToken>> pendingLockUncertainOwnerTokenProvider(
    QStringLiteral("pendingLockUncertainOwnerTokenProvider"), std::nullopt);
const SettableProvider<bool> launchFileRequestedProvider(QStringLiteral("launchFileRequestedProvider"), false);

const ComputedProvider<std::shared_ptr<const LastActiveDocumentStore>> lastActiveDocumentStoreProvider(
    QStringLiteral("lastActiveDocumentStoreProvider"), [](Ref& ref) {
      return std::make_shared<const LastActiveDocumentStore>(ref.watch(documentSupportFolderProvider),
                                                             ref.watch(atomicFileWriterProvider));
    });

// Each session change after the first read is one write; the writer's chain
// of the file keeps them in the order of the changes, so the store ends with
// the latest session. A closed session writes nothing: the store keeps the
// document that was closed.
const ComputedProvider<bool> lastActiveDocumentRecorderProvider(
    QStringLiteral("lastActiveDocumentRecorderProvider"), [](Ref& ref) {
      const std::shared_ptr<const LastActiveDocumentStore> store = ref.read(lastActiveDocumentStoreProvider);
      const QString defaultPath = ref.read(defaultDocumentPathProvider);
      ref.listen(documentManagerProvider, [store, defaultPath](const DocumentSession*, const DocumentSession& next) {
        if (const std::optional<QString> value = mapSessionToStoreValue(next, defaultPath)) (void)store->save(*value);
      });
      return true;
    });

const ComputedProvider<std::shared_ptr<DocumentOpenChannel>> documentOpenChannelProvider(
    QStringLiteral("documentOpenChannelProvider"), [](Ref&) { return std::shared_ptr<DocumentOpenChannel>(); });

const ComputedProvider<std::shared_ptr<QObject>> launchContextProvider(
    QStringLiteral("launchContextProvider"), [](Ref&) { return std::make_shared<QObject>(); });

}  // namespace pv
