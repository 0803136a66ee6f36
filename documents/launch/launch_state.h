// The launch values of the state graph: the two covers that keep the window
// on a placeholder while a launch document or a file handed over by the host
// is being opened, the owners of the file cover, the tokens handed to the
// dialogs that finish such opens, and the services the launch uses. The
// settled signals are launchDocumentSettledProvider and
// launchFileSettledProvider (number_format_preference.h). Declarations only.
#pragma once

#include <QString>

#include <compare>
#include <memory>
#include <optional>
#include <set>

#include "app/state/state_fwd.h"

class QObject;

namespace pv {

class DocumentOpenChannel;
class LastActiveDocumentStore;

// An opaque holder of the launch file cover; tokens are equal only to their
// own copies.
class LaunchCoverToken {
 public:
  [[nodiscard]] static LaunchCoverToken make();
  friend bool operator==(const LaunchCoverToken&, const LaunchCoverToken&) = default;
  friend std::strong_ordering operator<=>(const LaunchCoverToken&, const LaunchCoverToken&) = default;

 private:
  std::shared_ptr<const int> identity_;
};

using LaunchCoverOwners = std::set<LaunchCoverToken>;

// The launch document cover is up.
extern const SettableProvider<bool> launchCoverProvider;
// The launch file cover is up.
extern const SettableProvider<bool> launchFileCoverProvider;
// Who keeps the launch file cover up; replaced, never changed in place.
extern const SettableProvider<LaunchCoverOwners> launchFileCoverOwnersProvider;
// The token of a launch-file open handed to the unlock dialog.
extern const SettableProvider<std::optional<LaunchCoverToken>> pendingUnlockOwnerTokenProvider;
// The token of a launch-file open handed to the open-anyway offer.
extern const SettableProvider<std::optional<LaunchCoverToken>> pendingLockUncertainOwnerTokenProvider;
// Set as soon as the host asks to open a file; cleared when the channel is
// wired.
extern const SettableProvider<bool> launchFileRequestedProvider;

extern const ComputedProvider<std::shared_ptr<const LastActiveDocumentStore>> lastActiveDocumentStoreProvider;
// Reading it starts recording each later change of session in the store.
extern const ComputedProvider<bool> lastActiveDocumentRecorderProvider;

// The application's side of "pennyvane/documents"; none unless start-up
// binds the host's.
extern const ComputedProvider<std::shared_ptr<DocumentOpenChannel>> documentOpenChannelProvider;

// The context of the launch's continuations: they end with the container.
extern const ComputedProvider<std::shared_ptr<QObject>> launchContextProvider;

}  // namespace pv
