// Protecting the open document with a password: the password and its
// checks, a warning for characters that may be typed differently elsewhere,
// a new recovery code shown once and confirmed, the conversion and its
// outcome. Accepted after a successful conversion, rejected when the user
// declines or gives up; a click outside does not close it. Results that
// arrive after it closed change nothing. UI thread only.
#pragma once

#include <QDialog>
#include <QString>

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

// The done step's note for backups that could not be deleted; empty for 0.
[[nodiscard]] QString undeletedBackupsNote(int count);

class EnableEncryptionDialog final : public QDialog {
 public:
  enum class Step { password, passwordWarning, recoveryCode, converting, done, failed };

  explicit EnableEncryptionDialog(StateContainer& container, QWidget* parent = nullptr);
  ~EnableEncryptionDialog() override;

  [[nodiscard]] Step step() const noexcept { return step_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const QString& recoveryCodeText() const noexcept { return codeText_; }

  void done(int result) override;
  void reject() override;

 private:
  void continueFromPassword();
  void drawRecoveryCode();
  void enable();
  void goTo(Step step);
  void setError(const QString& text);
  void refreshButtons();

  StateContainer& container_;
  Step step_ = Step::password;
  bool busy_ = false;
  bool closed_ = false;
  bool codeConfirmed_ = false;
  std::shared_ptr<const SecretBytes> passwordBytes_;
  std::shared_ptr<const SecretBytes> recoveryCode_;
  QString codeText_;

  QLabel* title_;
  QStackedWidget* pages_;
  PasswordField* password_;
  PasswordField* confirm_;
  InlineFailure* error_;
  QPushButton* continue_;
  QVBoxLayout* codeSlot_;
  RecoveryCodeDisplay* display_ = nullptr;
  QPushButton* enable_;
  InlineFailure* backupNote_;
  QLabel* failure_;
};

}  // namespace pv
