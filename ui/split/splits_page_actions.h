// What the splits page does when the user shares a split or redeems an
// invitation, as a value of the state graph so that the cloud flows can put
// theirs in place. Until they do, sharing asks for a signed-in account and
// then says sharing is not available, and there is no redeem action.
// UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>

#include "app/state/state_container.h"

class QWidget;

namespace pv {

struct SplitExpense;

struct SplitsPageActions {
  // Shares one expense from the page `over`; finishes when done.
  using Share = std::function<QFuture<void>(StateContainer& state, QWidget* over, const SplitExpense& expense)>;
  using Redeem = std::function<QFuture<void>(StateContainer& state, QWidget* over)>;

  Share share{};
  Redeem redeem{};  // empty: "Redeem invite" is disabled
};

extern const ComputedProvider<SplitsPageActions> splitsPageActionsProvider;

// True when an account is signed in. Otherwise shows the failure bar "Sign
// in to share or redeem a split." over `over`, whose "Sign in" opens the
// Account tab of the settings, and returns false.
bool requireSignedIn(StateContainer& state, QWidget* over);

inline constexpr const char* kSplitSignInNeeded = "Sign in to share or redeem a split.";
inline constexpr const char* kSplitSharingUnavailable = "Sharing isn't available right now. Please try again later.";

}  // namespace pv
