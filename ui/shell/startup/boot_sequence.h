// The launch attempt: the boot body, then the application's root, or the
// start-up failure screen that offers to quit or to try again. The body's
// future may finish on any thread; the attempt's finishes on the caller's,
// from its event loop.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace pv {

class MethodChannel;

// Where the attempt puts its root: the host's window.
class BootDisplay {
 public:
  virtual ~BootDisplay();
  // Takes the widget; the root it replaces is deleted once control returns
  // to the event loop.
  virtual void setRoot(QWidget* root) = 0;
};

struct BootActions {
  std::function<QFuture<void>()> body;
  std::function<QWidget*(const std::exception_ptr&)> failureScreen;
  std::function<void(const std::exception_ptr&, const QString& stackTrace)> report;
  std::function<void()> success;
};

// Runs the body; on success the success step, on failure the report, the
// "[Q-422]" line and the failure screen as the root. When that fails in turn
// the process ends through `exitNonZero`. The future finishes with the
// attempt and never fails. A success step that throws counts as a failure; a
// body that ends cancelled (its owner went first) ends the attempt with
// neither.
QFuture<void> runBootSequence(const BootActions& actions, BootDisplay& display,
                              const std::function<void()>& exitNonZero);

// The minimal screen shown when start-up failed: outside the state
// container, English only. It takes over the documents channel and tells
// the host it is ready; a document requested while it shows is noted, not
// opened. "Quit" ends the process with code 1, "Try again" starts the
// retry without waiting for it.
class BootFailureApp final : public QWidget {
 public:
  BootFailureApp(std::function<void()> retry, MethodChannel* documents, std::function<void()> exitNonZero,
                 QWidget* parent = nullptr);
  [[nodiscard]] bool documentRequested() const noexcept { return documentRequested_; }

  static const QString kTitle;
  static const QString kBody;
  static const QString kBodyDocumentRequested;

 private:
  void noteDocumentRequested();

  bool documentRequested_ = false;
};

}  // namespace pv
