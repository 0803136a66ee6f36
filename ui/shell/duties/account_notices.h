// The shell's account notices: "sign in again" after the service ended the
// session, and the two-step sign-in reset notice. Both go to the window's
// message area once per event. Also the two-step reset values the notice
// reads, and the reset cancellation as a replaceable action (a no-op until
// sign-in provides it); the sign-in dialog's is in screen_actions.h. UI
// thread only.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_container.h"
#include "ui/foundation/platform/screen_actions.h"

namespace pv {

class Clock;
class LoftdeskDateFormat;

enum class TwoStepResetState { requested, waiting, paused, done };

// The signed-in user's request to support to turn two-step sign-in off.
struct TwoStepResetNotice {
  TwoStepResetState state = TwoStepResetState::requested;
  QDateTime updateTime{};
  std::optional<QDateTime> notBefore{};
  std::optional<QDateTime> expiresAt{};
  bool resumedAfterCancel = false;  // support resumed it after a cancel

  // True when an expiry is set and is not after `at`.
  [[nodiscard]] bool isExpiredAt(const QDateTime& at) const;
  // The state's name and the update time in UTC microseconds, joined by "|".
  [[nodiscard]] QString shownKey() const;
  friend bool operator==(const TwoStepResetNotice&, const TwoStepResetNotice&) = default;
};

[[nodiscard]] QString twoStepResetStateName(TwoStepResetState state);

struct TwoStepResetNoticeWords {
  bool canStillAct = false;  // requested or waiting: the user can cancel
  QString title;
  QString body;
};

[[nodiscard]] TwoStepResetNoticeWords twoStepResetNoticeWords(const TwoStepResetNotice& notice,
                                                              const LoftdeskDateFormat& dates);

// The current notice, or none; the notice sync keeps it.
extern const SettableProvider<std::optional<TwoStepResetNotice>> twoStepResetNoticeProvider;
// The clock that expiry is judged by.
extern const ComputedProvider<std::shared_ptr<Clock>> twoStepResetNowProvider;
// The shown key of the last notice shown in this run, app-wide so that a
// rebuilt shell does not show it again.
extern const SettableProvider<std::optional<QString>> twoStepResetShownKeyProvider;

// Asks for confirmation, cancels the pending reset and tells the outcome.
extern const ComputedProvider<ScreenAction> runTwoStepResetCancelProvider;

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
