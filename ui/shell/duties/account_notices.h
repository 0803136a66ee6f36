// The shell's account notices: "sign in again" after the service ended the
// session, and the two-step sign-in reset notice. Both go to the window's
// message area once per event; the reset notice's action runs the
// cancellation. UI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "ui/foundation/platform/screen_actions.h"

namespace pv {

struct TwoStepResetNotice;

inline constexpr const char* kSignInAgainMessage =
    "Sign in again. You were signed out on this device, for example because your password was changed or "
    "reset, two-step sign-in was turned on, or someone chose Sign out everywhere.";

class AccountNotices final {
 public:
  // `container` must outlive this; the notices stop with the shell.
  AccountNotices(QWidget* shell, StateContainer& container);
  ~AccountNotices();
  AccountNotices(const AccountNotices&) = delete;
  AccountNotices& operator=(const AccountNotices&) = delete;

  // Listens to the session and the reset notice, current values at once.
  void start();
  // The two halves of start(), for a caller that starts others between.
  void startSessionListener();
  void startResetNoticeListener();

 private:
  struct SeenSession {
    bool signedIn = false;
    bool ended = false;
  };
  void sessionSeen(std::optional<SeenSession> session);
  void noticeSeen(const std::optional<TwoStepResetNotice>& notice);

  QPointer<QWidget> shell_;
  StateContainer& container_;
  bool signInAgainShown_ = false;
  std::optional<SeenSession> lastSession_;
  StateSubscription sessions_;
  StateSubscription notices_;
};

}  // namespace pv
