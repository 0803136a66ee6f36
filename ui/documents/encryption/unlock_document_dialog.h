// Opening an encrypted document: its password, or its recovery code
// followed by a forced reset to a new password and a new recovery code, and
// "Open Anyway" with the key already unlocked when the document's lock
// holder cannot be judged. Accepted once the document is open, rejected when
// the user cancels; a click outside does not close it, and results that
// arrive after it closed change nothing. UI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pv {

class InlineFailure;
class PasswordField;
class RecoveryCodeDisplay;
class SecretBytes;
class StateContainer;

class UnlockDocumentDialog final : public QDialog {
 public:
  enum class Mode { password, recoveryCode, forcedReset, forcedResetWarning };

  UnlockDocumentDialog(StateContainer& container, QString path, QWidget* parent = nullptr);
  ~UnlockDocumentDialog() override;

  [[nodiscard]] Mode mode() const noexcept { return mode_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const QString& errorText() const noexcept { return error_; }
  [[nodiscard]] const QString& freshCodeText() const noexcept { return freshCodeText_; }

  void done(int result) override;
  void reject() override;

 private:
  void submitPassword();
  void openWithKey(bool force);
  void openAnyway();
  void continueWithCode();
  void finish();
  void completeReset(std::shared_ptr<const SecretBytes> newPassword, bool force);
  void resetFailed(const std::exception_ptr& error);
  void drawFreshCode();
  void goTo(Mode mode);
  void setError(const QString& text);
  void setBusy(bool busy);
  void refresh();

  StateContainer& container_;
  QString path_;
  Mode mode_ = Mode::password;
  QString error_;
  bool busy_ = false;
  bool closed_ = false;
  bool offerOpenAnyway_ = false;
  bool offerResetOpenAnyway_ = false;
  bool freshConfirmed_ = false;
  std::shared_ptr<const SecretBytes> unlockedKey_;
  std::shared_ptr<const SecretBytes> enteredCode_;
  std::shared_ptr<const SecretBytes> freshCode_;
  QString freshCodeText_;
  std::shared_ptr<const SecretBytes> pendingNewPassword_;
  std::shared_ptr<const SecretBytes> lastNewPassword_;

  QLabel* title_;
  QStackedWidget* pages_;
  PasswordField* password_;
  QLineEdit* code_;
  PasswordField* newPassword_;
  PasswordField* confirmNewPassword_;
  InlineFailure* errors_[3];
  QVBoxLayout* codeSlot_;
  RecoveryCodeDisplay* display_ = nullptr;
  QPushButton* forgot_;
  QPushButton* cancel_;
  QPushButton* openAnyway_;
  QPushButton* unlock_;
  QPushButton* resetCancel_;
  QPushButton* resetOpenAnyway_;
  QPushButton* finish_;
};

}  // namespace pv
