#include "ui/split/splits_page_actions.h"

#include <memory>
#include <utility>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "split/cloud/loftdesk_split_claim_service.h"
#include "split/cloud/loftdesk_split_share_service.h"
#include "split/model/split_expense.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/split/split_redeem_action.h"
#include "ui/split/split_share_action.h"

namespace pv {

namespace {

void showFailure(QWidget* over, SnackBarContent content) {
  SnackBarHost* host = over != nullptr ? nearestSnackBarHost(over) : nullptr;
  if (host == nullptr) return;
  // The same words already on screen are not queued again.
  if (host->current() != nullptr && host->current()->content().message == content.message) return;
  content.showCloseIcon = true;
  content.duration = std::chrono::seconds(4);
  (void)host->show(content);
}

}  // namespace

void showSplitsFailure(QWidget* over, const QString& message) { showFailure(over, {.message = message}); }

bool requireSignedIn(StateContainer& state, QWidget* over) {
  const AuthSession* session = state.read(authSessionProvider).dataOrNull();
  if (session != nullptr && session->uid && !session->uid->isEmpty()) return true;
  showFailure(over, {.message = QString::fromUtf8(kSplitSignInNeeded),
                     .actionLabel = QStringLiteral("Sign in"),
                     .onAction = [&state] { (void)openSettingsTab(state, SettingsTab::account); }});
  return false;
}

const ComputedProvider<SplitsPageActions> splitsPageActionsProvider(
    QStringLiteral("splitsPageActionsProvider"), [](Ref& ref) {
      std::shared_ptr<LoftdeskSplitShareService> service = ref.watch(loftdeskSplitShareServiceProvider);
      // The launch's default keeps no claim: nothing to redeem.
      std::shared_ptr<CloudSplitClaimService> claims =
          std::dynamic_pointer_cast<CloudSplitClaimService>(ref.watch(loftdeskSplitClaimServiceProvider));
      SplitsPageActions::Redeem redeem;
      SplitsPageActions::Redeem offerPending;
      if (claims) {
        redeem = [claims](StateContainer& state, QWidget* over) { return redeemInvite(state, over, claims); };
        offerPending = [claims](StateContainer& state, QWidget* over) { return offerPendingInvite(state, over, claims); };
      }
      return SplitsPageActions{
          .share =
              [service](StateContainer& state, QWidget* over, const SplitExpense& expense) {
                // Without the cloud there is nowhere to publish to.
                if (!service) {
                  if (requireSignedIn(state, over)) showSplitsFailure(over, QString::fromUtf8(kSplitSharingUnavailable));
                  return QtFuture::makeReadyFuture();
                }
                return shareExpense(state, over, expense, service);
              },
          .redeem = std::move(redeem),
          .offerPending = std::move(offerPending),
      };
    });

}  // namespace pv
