#include "documents/launch/launch_covers.h"

#include <QFuture>
#include <QPromise>

#include "app/state/state_container.h"
#include "documents/launch/last_active_document.h"
#include "documents/launch/launch_state.h"
#include "app/preferences/number_format_preference.h"

namespace pv {
namespace {

using Completion = std::shared_ptr<QPromise<void>>;

// The promises behind the settled signals: a signal is the future of the
// promise set beside it.
const SettableProvider<Completion> launchDocumentCompletionProvider(QStringLiteral("launchDocumentCompletionProvider"),
                                                                     nullptr);
const SettableProvider<Completion> launchFileCompletionProvider(QStringLiteral("launchFileCompletionProvider"),
                                                                 nullptr);

void startSignal(StateContainer& container, const SettableProvider<Completion>& completion,
                 const SettableProvider<std::optional<QFuture<void>>>& settled) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  container.set(completion, promise);
  container.set(settled, std::optional<QFuture<void>>(promise->future()));
}

void complete(StateContainer& container, const SettableProvider<Completion>& completion) {
  const Completion promise = container.read(completion);
  if (promise && !promise->future().isFinished()) promise->finish();
}

}  // namespace

void markLaunchDocumentPendingIfStored(StateContainer& container) {
  const std::optional<QString> stored = container.read(lastActiveDocumentStoreProvider)->load();
  if (!stored.has_value() || *stored == QLatin1String(kDefaultDocumentStoreValue)) return;
  startSignal(container, launchDocumentCompletionProvider, launchDocumentSettledProvider);
  container.set(launchCoverProvider, true);
}

void raiseLaunchFileCover(StateContainer& container) {
  container.set(launchFileCoverProvider, true);
  container.set(launchFileCoverOwnersProvider, LaunchCoverOwners{});
  startSignal(container, launchFileCompletionProvider, launchFileSettledProvider);
}

void joinLaunchFileCoverOwner(StateContainer& container, const LaunchCoverToken& token) {
  if (!container.read(launchFileCoverProvider)) return;
  LaunchCoverOwners owners = container.read(launchFileCoverOwnersProvider);
  owners.insert(token);
  container.set(launchFileCoverOwnersProvider, std::move(owners));
}

void releaseLaunchFileCoverOwner(StateContainer& container, const std::optional<LaunchCoverToken>& token) {
  LaunchCoverOwners owners = container.read(launchFileCoverOwnersProvider);
  if (token.has_value() && owners.erase(*token) > 0) container.set(launchFileCoverOwnersProvider, owners);
  if (!owners.empty()) return;
  container.set(launchFileCoverProvider, false);
  complete(container, launchFileCompletionProvider);
}

void lowerLaunchCover(StateContainer& container) { container.set(launchCoverProvider, false); }

void settleLaunchDocument(StateContainer& container) { complete(container, launchDocumentCompletionProvider); }

}  // namespace pv
