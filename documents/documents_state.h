// The documents' values of the app-wide state graph: the folders they keep
// machine-wide files in, the document lock and the recent-documents list.
// Declarations only; include the kinds' and types' headers where watched.
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class DocumentLock;
class MachineIdentifier;
class RecentDocuments;
struct DocumentMeta;
struct LockPlatform;

// The platform's application-support directory, where ".pv_machine_id" lies.
// Start-up binds it; by default applicationSupportFolder(), whose
// "Pennyvane" folder holds the default document.
extern const ComputedProvider<QString> applicationSupportDirectoryProvider;
// Its "Pennyvane" folder: the default document, the recent-documents file.
extern const ComputedProvider<QString> documentSupportFolderProvider;

extern const ComputedProvider<std::shared_ptr<const LockPlatform>> lockPlatformProvider;
extern const ComputedProvider<std::shared_ptr<MachineIdentifier>> machineIdentifierProvider;
extern const ComputedProvider<std::shared_ptr<DocumentLock>> documentLockProvider;

// The one chain of edits of the recent-documents file.
extern const ComputedProvider<std::shared_ptr<RecentDocuments>> recentDocumentsStoreProvider;
// The list as read from the file, read again whenever a session is
// activated, and on rereadRecentDocuments.
extern const FutureProvider<std::vector<DocumentMeta>> recentDocumentsProvider;
// Counts the requests to read the list again.
extern const SettableProvider<int> recentDocumentsRereadProvider;

// The open document's file: the session's path, or the default document's
// while no file is open. Watches both.
[[nodiscard]] QString openDocumentFilePath(Ref& ref);

// For a screen that changed the list without a session change.
void rereadRecentDocuments(StateContainer& container);

}  // namespace pv
