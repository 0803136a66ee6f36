// The banner that tells of an update ready to install: once per version,
// remembered across runs, held back while a dialog or popup is open or the
// user is typing, and retried every 20 s until it can show. The banner lies
// at the top of the shell's window, closes after 12 s and offers the
// software update settings. UI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "update/notices/update_ready_notices.h"

class QFrame;

namespace pv {

class Clock;
class Timer;

// A modal or popup widget is active, a page lies over `shell` in its window
// (the onboarding chooser), or the focus is in an editable text field.
[[nodiscard]] bool updateAnnounceBlocked(const QWidget* shell = nullptr);

class UpdateAnnouncement final {
 public:
  static constexpr std::chrono::milliseconds kRetryDelay{20000};
  static constexpr std::chrono::milliseconds kBannerDuration{12000};

  // `container` must outlive this; `clock` runs the retry and the banner's
  // close. The banner goes with the shell (after the current frame).
  UpdateAnnouncement(QWidget* shell, StateContainer& container, std::shared_ptr<Clock> clock);
  ~UpdateAnnouncement();
  UpdateAnnouncement(const UpdateAnnouncement&) = delete;
  UpdateAnnouncement& operator=(const UpdateAnnouncement&) = delete;

  // Listens to the ready version, the current one at once; each version
  // is announced after the current event.
  void start();

  // Shows the banner for the ready version unless it was shown before (in
  // this run or an earlier one); waits while announcing is blocked.
  void maybeAnnounce();
  // Replaces any banner of the window with one for `version`.
  void showBanner(const QString& version);
  // Selects Settings on its Software Update tab.
  void openSoftwareUpdate();

  [[nodiscard]] QFrame* banner() const { return banner_.data(); }

 private:
  void announce();
  void closeBanner(QFrame* which);

  QPointer<QWidget> shell_;
  StateContainer& container_;
  std::shared_ptr<Clock> clock_;
  bool running_ = false;
  std::optional<QString> announced_;
  std::unique_ptr<Timer> retry_;
  std::unique_ptr<Timer> closeTimer_;
  QPointer<QFrame> banner_;
  QPointer<QWidget> messageArea_;
  // Context of the banner's connections: they end with this.
  std::unique_ptr<QObject> context_;
  StateSubscription ready_;
};

}  // namespace pv
