// The account re-anchor ceremony as the Recovery tab runs it: the ceremony
// built over the anchor, registry and ring transports, its prepare step,
// the user's affirmation, then its affirm step; once it completed, the
// values that follow the account key are read anew. Ends in one closed
// result that the card words; the prepared token (and the key bytes it
// holds) goes with the run. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/account_reanchor_ceremony.h"

namespace pv {

// `prepare` found a beacon and waits for the user's affirmation.
struct ReAnchorReady {};
using ReAnchorPrepared = std::variant<ReAnchorReady, AccountReAnchorPreconditionsNotMet, AccountReAnchorNoValidBeacon,
                                      AccountReAnchorRevokedListUnverifiable>;

// One start of the ceremony on this device: `prepare`, then `affirm` what
// it prepared. Futures finish on the UI thread.
class ReAnchorAttempt {
 public:
  virtual ~ReAnchorAttempt() = default;
  [[nodiscard]] virtual QFuture<ReAnchorPrepared> prepare(const QString& userUid) = 0;
  // Only after `prepare` gave ReAnchorReady (a StateError otherwise).
  [[nodiscard]] virtual QFuture<AccountReAnchorAffirmResult> affirm(const QString& userUid) = 0;
};

struct ReAnchorActions {
  // Whether the user's account key was obtained by recovery and is not
  // re-anchored yet.
  std::function<QFuture<bool>(StateContainer& container, const QString& userUid)> needed;
  // Reads the crypto library and this device's id and builds the ceremony
  // over the anchor, registry and ring transports.
  std::function<QFuture<std::shared_ptr<ReAnchorAttempt>>(StateContainer& container)> begin;
};
// Over the application's services.
extern const ComputedProvider<ReAnchorActions> reAnchorActionsProvider;

// Prepare refused: nothing was asked or changed.
struct ReAnchorRefused {
  ReAnchorPrepared prepared;
};
// The user did not affirm the warning.
struct ReAnchorNotAffirmed {};
// A step failed (reported under "accountReAnchor").
struct ReAnchorRunFailed {
  std::exception_ptr error;
};
using ReAnchorResult = std::variant<ReAnchorRefused, ReAnchorNotAffirmed, ReAnchorRunFailed, AccountReAnchorAffirmResult>;

struct ReAnchorSteps {
  // Asks the user to affirm the warning: true to go on.
  std::function<QFuture<bool>()> affirm;
  // Run once the ceremony completed, while the container lives, after the
  // sync identity values were read anew.
  std::function<void(StateContainer&)> completed;
};

// Over reAnchorActionsProvider for the user.
[[nodiscard]] QFuture<ReAnchorResult> runReAnchor(StateContainer& container, const QString& userUid,
                                                  ReAnchorSteps steps);

}  // namespace pv
