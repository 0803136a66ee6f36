// Changing the password of the open encrypted document. A new password
// always comes with a new recovery code: the dialog draws it, shows it once,
// asks for its last group back and applies both together, after which the
// old password and the old code no longer open the document. Accepted after
// a change; rejected on "Cancel" or "Close", and when dismissed (Escape),
// except while the change is applied. Results that arrive after it closed
// change nothing. UI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pv {

class InlineFailure;
class PasswordField;
class RecoveryCodeDisplay;
class SecretBytes;
class StateContainer;

class ChangePasswordDialog final : public QDialog {
 public:
  enum class Step { passwords, passwordWarning, recoveryCode, applying, done, failed };

  explicit ChangePasswordDialog(StateContainer& container, QWidget* parent = nullptr);
  ~ChangePasswordDialog() override;

  [[nodiscard]] Step step() const noexcept { return step_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const QString& recoveryCodeText() const noexcept { return codeText_; }

  void done(int result) override;
  void reject() override;

 private:
  void continueFromPasswords();
  void drawRecoveryCode();
  void startApplying();
  void apply();
  void fail(const QString& words);
  void goTo(Step step);
  void setError(const QString& text);
  void refreshButtons();

  StateContainer& container_;
  Step step_ = Step::passwords;
  bool busy_ = false;
  bool closed_ = false;
  bool codeConfirmed_ = false;
  std::shared_ptr<const SecretBytes> newPasswordBytes_;
  std::shared_ptr<const SecretBytes> recoveryCode_;
  QString codeText_;

  QLabel* title_;
  QStackedWidget* pages_;
  PasswordField* current_;
  PasswordField* newPassword_;
  PasswordField* confirm_;
  InlineFailure* error_;
  QPushButton* continue_;
  QVBoxLayout* codeSlot_;
  RecoveryCodeDisplay* display_ = nullptr;
  QPushButton* change_;
  QLabel* failure_;
};

// The applying step's words for a failed change.
[[nodiscard]] QString describePasswordChangeFailure(const std::exception_ptr& error);

}  // namespace pv
