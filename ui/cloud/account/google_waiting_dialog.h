// The modal dialog shown while the user signs in with Google in the
// browser: one line saying so and one action, "Cancel". When the browser
// could not be opened it also shows the authorisation address to copy by
// hand. It cannot be dismissed otherwise: Escape and the window's close
// button cancel the attempt too. It closes itself, exactly once, as soon as
// the attempt ends in any way. UI thread only.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QWidget;

namespace pv {

class GoogleSignInAttempt;

class GoogleWaitingDialog final : public QDialog {
 public:
  GoogleWaitingDialog(std::shared_ptr<GoogleSignInAttempt> attempt, QWidget* parent = nullptr);
  // Gone with its window before the attempt ended, it cancels the attempt.
  ~GoogleWaitingDialog() override;

  // False once the attempt said the browser did not open.
  [[nodiscard]] bool browserOpened() const noexcept { return browserOpened_; }
  [[nodiscard]] bool closedByAttempt() const noexcept { return closed_; }

  // Cancels the attempt; the dialog closes when the attempt has ended.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showLink();
  void attemptEnded();

  std::shared_ptr<GoogleSignInAttempt> attempt_;
  QWidget* linkPart_ = nullptr;
  bool browserOpened_ = true;
  bool closed_ = false;
};

}  // namespace pv
