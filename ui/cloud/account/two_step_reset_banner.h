// The two-step reset notice on the Account tab, and the cancellation of the
// request with its confirmation and the message for its outcome. UI thread
// only.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "cloud/auth/two_step_reset_cancel.h"
#include "cloud/auth/two_step_reset_notice.h"

class QLabel;
class QPushButton;

namespace pv {

class StateContainer;
class Timer;

inline constexpr const char* kTwoStepResetConfirmTitle = "Cancel the request to turn off two-step sign-in?";

// The message shown after a cancel.
[[nodiscard]] QString twoStepResetCancelMessage(TwoStepResetCancelOutcome outcome);

// Asks for confirmation over `screen`; on yes cancels (or, towards a
// development back end, points to support), asks the source to read again
// and shows the outcome's message in the window's message area. Finishes
// when that message is shown or the user kept the request. `container`
// must outlive it.
QFuture<void> runTwoStepResetCancel(QWidget* screen, StateContainer& container);

// Shows the signed-in user's notice while it has not expired: its words and,
// while the request is pending, "Cancel the request". Hidden otherwise; it
// hides itself just after the notice's expiry.
class TwoStepResetNoticeBanner final : public QWidget {
 public:
  // `container` must outlive the banner.
  explicit TwoStepResetNoticeBanner(StateContainer& container, QWidget* parent = nullptr);
  ~TwoStepResetNoticeBanner() override;

 private:
  void redraw();
  void scheduleExpiry(const std::optional<TwoStepResetNotice>& notice, const QDateTime& now);

  StateContainer& container_;
  std::optional<QString> uid_;  // the last session's; kept while it reloads
  std::optional<TwoStepResetTime> scheduledExpiry_;
  std::unique_ptr<Timer> expiry_;
  QLabel* text_;
  QPushButton* cancel_;
};

}  // namespace pv
