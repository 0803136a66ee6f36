// Transient message bars at the foot of a window, one at a time in the order
// they were queued, and the failure bars on top of them: a failure bar has a
// close button and stays until closed or hidden, and one text is shown at
// most once at a time per window. Its futures finish on the window's thread.
#pragma once

#include <QFrame>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace pv {

class Clock;
class Timer;

struct SnackBarContent {
  QString message{};
  bool showCloseIcon = false;
  bool persistent = false;  // not dismissed when its display time is over
  std::chrono::milliseconds duration{4000};
  std::optional<QString> actionLabel{};
  std::function<void()> onAction{};
  bool floating = false;
  // A notice of the whole application (a document that failed to open, the
  // shell's own reports): leaving the page leaves it on screen. Any other
  // notice belongs to the page it was raised on and ends with it.
  bool outlivesPage = false;
};

// A queued bar's handle: `closed` finishes when the bar has closed for any
// reason (closed by the user, hidden, timed out).
struct SnackBarController {
  QFuture<void> closed;
};

class SnackBar final : public QFrame {
 public:
  explicit SnackBar(const SnackBarContent& content, QWidget* parent = nullptr);
  [[nodiscard]] const SnackBarContent& content() const noexcept { return content_; }

 private:
  SnackBarContent content_;
};

// One per window: lays the current bar over the window's foot.
class SnackBarHost final : public QWidget {
 public:
  SnackBarHost(QWidget* window, std::shared_ptr<Clock> clock);
  ~SnackBarHost() override;

  // `onClosed` runs when the bar has closed, before its controller finishes.
  SnackBarController show(const SnackBarContent& content, std::function<void()> onClosed = {});
  void hideCurrent();
  // The user left the page: its notices, shown or queued, end; those that
  // outlive a page stay in their turn.
  void endPageNotices();
  [[nodiscard]] SnackBar* current() const noexcept { return current_; }
  // The texts whose failure bars are queued or shown.
  [[nodiscard]] std::set<QString>& pendingFailureMessages() noexcept { return pendingFailures_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Queued;
  void showNext();
  void place();

  std::shared_ptr<Clock> clock_;
  std::deque<std::shared_ptr<Queued>> queue_;
  std::shared_ptr<Queued> shown_;
  SnackBar* current_ = nullptr;
  std::unique_ptr<Timer> timer_;
  std::set<QString> pendingFailures_;
};

// The message area of the nearest of `widget` and its ancestors that has one.
// (The host has no meta-object of its own, so findChild would take any widget.)
[[nodiscard]] SnackBarHost* nearestSnackBarHost(QWidget* widget);

// Queues a failure bar unless one with this text is pending; none then.
std::optional<SnackBarController> showFailureSnackBarOnce(SnackBarHost& host, const QString& message);
// Hides the shown bar when it is the failure bar of exactly this text.
void hideFailureSnackBar(SnackBarHost& host, const QString& message);
// Hides the shown bar unless it is a failure bar: a confirmation never
// pushes an unread failure away.
void hideCurrentSnackBarUnlessFailure(SnackBarHost& host);
[[nodiscard]] bool isShowingFailureSnackBar(const SnackBarHost& host, const std::optional<QString>& message = {});

}  // namespace pv
