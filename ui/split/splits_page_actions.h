// What the splits page does when the user shares a split or redeems an
// invitation, as a value of the state graph so that the cloud flows can put
// theirs in place. Sharing asks for a signed-in account, then publishes the
// split through the share service and opens the share sheet; without the
// cloud it says sharing is not available. Redeeming goes through the claim
// service (ui/split/split_redeem_action.h).
// UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

struct SplitExpense;

struct SplitsPageActions {
  // Shares one expense from the page `over`; finishes when done.
  using Share = std::function<QFuture<void>(StateContainer& state, QWidget* over, const SplitExpense& expense)>;
  using Redeem = std::function<QFuture<void>(StateContainer& state, QWidget* over)>;

  Share share{};
  Redeem redeem{};  // empty: "Redeem invite" is disabled
  // Offers an invitation captured from a link, if one is pending.
  Redeem offerPending{};
};

extern const ComputedProvider<SplitsPageActions> splitsPageActionsProvider;

// True when an account is signed in. Otherwise shows the failure bar "Sign
// in to share or redeem a split." over `over`, whose "Sign in" opens the
// Account tab of the settings, and returns false.
bool requireSignedIn(StateContainer& state, QWidget* over);

// A failure bar of 4 s with a close button over `over`, unless the same
// words are on screen already.
void showSplitsFailure(QWidget* over, const QString& message);

inline constexpr const char* kSplitSignInNeeded = "Sign in to share or redeem a split.";
inline constexpr const char* kSplitSharingUnavailable = "Sharing isn't available right now. Please try again later.";

}  // namespace pv
