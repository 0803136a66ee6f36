// The duties of the application shell: the listeners that live as long as
// the shell (another device protects the document → the protection offer;
// a signed-in user → the resumption of that user's lost-device removals)
// and, once after the shell's first frame and once the launch document has
// settled, the one-time duties: the automatic posting of due schedules,
// onboarding, the sync identity notice, the bank inbox drain and the
// protection offer. Messages go to the window's snack bar queue. Made as a
// child of the shell; UI thread only. The offer's future may finish on any
// thread and is watched.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QWidget;

namespace pv {

class AccountNotices;
class Clock;
class UpdateAnnouncement;

// What the duties start that other parts of the application provide.
struct ShellDutyHooks {
  // Onboarding; none does nothing.
  std::function<void(QWidget* shell, StateContainer& container)> onboarding{};
  // The protection offer; none: maybeOfferProtection.
  std::function<QFuture<bool>(QWidget* shell, StateContainer& container)> offerProtection{};
  // Runs the update announcement's retry and banner; none: the system clock.
  std::shared_ptr<Clock> clock{};
};

class ShellDuties final : public QObject {
 public:
  // Starts the listeners at once and the one-time duties after the shell's
  // next paint. `container` must outlive the shell.
  ShellDuties(QWidget& shell, StateContainer& container, ShellDutyHooks hooks = {});
  ~ShellDuties() override;

  // Runs the protection offer unless one is running or the shell is gone.
  void offerProtection();
  [[nodiscard]] bool protectionOfferRunning() const noexcept { return protectionOfferRunning_; }
  // The one-time duties have been started.
  [[nodiscard]] bool oneTimeDutiesStarted() const noexcept { return oneTimeStarted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void afterFirstFrame();
  void startOneTimeDuties();
  void showSyncIdentityNotice();
  void drainBankInbox();

  QPointer<QWidget> shell_;
  StateContainer& container_;
  ShellDutyHooks hooks_;
  bool protectionOfferRunning_ = false;
  bool framed_ = false;
  bool oneTimeStarted_ = false;
  bool otherDeviceProtected_ = false;  // the last value known, kept while it reloads or fails
  std::unique_ptr<AccountNotices> accountNotices_;
  std::unique_ptr<UpdateAnnouncement> updateAnnouncement_;
  StateSubscription otherDeviceProtection_;
  StateSubscription signedInUser_;
};

}  // namespace pv
