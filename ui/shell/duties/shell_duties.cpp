#include "ui/shell/duties/shell_duties.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <exception>
#include <optional>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "ui/documents/encryption/protection_offers.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/session_state.h"
#include "import/feeds/aggregator/plaid_inbox_drain.h"
#include "import/feeds/server_feature_switch.h"
#include "ui/shell/duties/account_notices.h"
#include "ui/shell/duties/automatic_posting.h"
#include "ui/shell/duties/duty_services.h"
#include "ui/shell/duties/update_announcement.h"
#include "ui/shell/startup/diagnostics.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

}  // namespace

ShellDuties::ShellDuties(QWidget& shell, StateContainer& container, ShellDutyHooks hooks)
    : QObject(&shell), shell_(&shell), container_(container), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("shellDuties"));
  if (!hooks_.offerProtection) hooks_.offerProtection = &maybeOfferProtection;
  if (!hooks_.clock) hooks_.clock = std::make_shared<SystemClock>();

  // The sign-out notice, the update announcement and the two-step reset
  // notice, in that order, each with its current value at once.
  accountNotices_ = std::make_unique<AccountNotices>(&shell, container_);
  updateAnnouncement_ = std::make_unique<UpdateAnnouncement>(&shell, container_, hooks_.clock);
  accountNotices_->startSessionListener();
  updateAnnouncement_->start();
  accountNotices_->startResetNoticeListener();

  const AsyncValue<bool> protection = container_.read(otherDeviceProtectedProvider);
  if (const bool* known = protection.dataOrNull()) otherDeviceProtected_ = *known;
  otherDeviceProtection_ = container_.listen(otherDeviceProtectedProvider,
                                             [this](const AsyncValue<bool>*, const AsyncValue<bool>& next) {
                                               if (const bool* known = next.dataOrNull()) otherDeviceProtected_ = *known;
                                               if (otherDeviceProtected_) offerProtection();
                                             });

  signedInUser_ = container_.listen(
      currentUserUidProvider,
      [this](const std::optional<QString>*, const std::optional<QString>& uid) {
        if (!uid.has_value() || uid->isEmpty()) return;
        try {
          if (const std::shared_ptr<LostDeviceRemovals> removals = container_.read(lostDeviceRemovalsProvider)) {
            (void)removals->resumePendingLostDeviceRemovals(*uid);  // not awaited
          }
        } catch (...) {
          // The resumption swallows its own failures; so does its start.
        }
      },
      true);

  shell.installEventFilter(this);
}

ShellDuties::~ShellDuties() = default;

bool ShellDuties::eventFilter(QObject* watched, QEvent* event) {
  if (watched == shell_ && event->type() == QEvent::Paint && !framed_) {
    framed_ = true;
    watched->removeEventFilter(this);
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
  }
  return QObject::eventFilter(watched, event);
}

void ShellDuties::afterFirstFrame() {
  // The duties work on the document that the launch opens, once it settled.
  const std::optional<QFuture<void>> settled = container_.read(launchDocumentSettledProvider);
  if (!settled.has_value() || settled->isFinished()) {
    startOneTimeDuties();
    return;
  }
  const QPointer<ShellDuties> self(this);
  whenFinished(*settled, [self](const QFuture<void>&) {
    if (ShellDuties* const alive = self.data()) alive->startOneTimeDuties();
  });
}

void ShellDuties::startOneTimeDuties() {
  if (std::exchange(oneTimeStarted_, true)) return;
  const QPointer<ShellDuties> self(this);
  // Each duty starts only while the shell still exists; none waits for the
  // one before.
  const auto shellExists = [self] {
    const ShellDuties* const alive = self.data();
    return alive != nullptr && !alive->shell_.isNull();
  };
  if (shellExists()) autoPostDueSchedules(shell_, container_);
  if (shellExists() && hooks_.onboarding) hooks_.onboarding(shell_, container_);
  if (shellExists()) showSyncIdentityNotice();
  if (shellExists()) drainBankInbox();
  if (shellExists()) offerProtection();
}

void ShellDuties::showSyncIdentityNotice() {
  const std::optional<SyncIdentityBindingResult> check = container_.read(syncIdentityBindingResultProvider);
  if (!check.has_value() || check->outcome != SyncIdentityBindingOutcome::mismatchWiped) return;
  SnackBarHost* host = nearestSnackBarHost(shell_);
  if (host == nullptr) return;
  SnackBarContent content;
  content.message = QStringLiteral(
      "This computer was set up from another computer's backup, so it needs to be paired with your account again. "
      "Your data on this computer is unchanged.");
  content.duration = 8s;
  content.outlivesPage = true;
  host->show(content);
}

void ShellDuties::drainBankInbox() {
  StateContainer* graph = &container_;
  try {
    (void)drainPlaidInboxOnOpen(
        container_.read(plaidBankFeedsOfferedProvider), [graph] { return graph->read(plaidInboxDrainProvider); },
        container_.read(currentUserUidProvider));  // its report is not shown here
  } catch (...) {
    // A failed drain is ignored.
  }
}

void ShellDuties::offerProtection() {
  if (protectionOfferRunning_ || !shell_) return;
  protectionOfferRunning_ = true;
  const QPointer<ShellDuties> self(this);
  const auto ended = [self](const std::exception_ptr& error) {
    if (error) diagnosticLine(QStringLiteral("protection offer skipped: ") + diagnosticText(error));
    if (ShellDuties* const alive = self.data()) alive->protectionOfferRunning_ = false;
  };
  QFuture<bool> offer;
  try {
    offer = hooks_.offerProtection(shell_, container_);
  } catch (...) {
    ended(std::current_exception());
    return;
  }
  whenFinished(std::move(offer), [ended](QFuture<bool> offered) {
    try {
      rethrowIfFailed(offered);
    } catch (...) {
      ended(std::current_exception());
      return;
    }
    ended(nullptr);
  });
}

}  // namespace pv
