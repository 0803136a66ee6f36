// The one modal dialog through which a person signs in to the cloud
// account, creates one or asks for a password-reset link. Its five views
// share the e-mail, password and confirmation fields, so what was typed
// survives a change of view. It checks the input, calls the sign-in
// actions (which ask for a second factor themselves) and, where needed,
// shows the e-mail confirmation step before it closes. Accepted after a
// sign-in or account creation; rejected on "Cancel" and when dismissed,
// except that a dismissal while a request runs is refused and one in the
// confirm view finishes it as a success. Results that arrive after it
// closed change nothing; its password fields are cleared when it closes.
// UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <exception>
#include <optional>

#include "ui/cloud/account/sign_in_screen_parts.h"
#include "ui/foundation/platform/screen_actions.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

class ConfirmEmailStep;
class GoogleContinueButton;
class PasswordField;
class StateContainer;

class SignInDialog final : public QDialog {
 public:
  enum class View { signIn, signUp, reset, resetSent, confirm };

  explicit SignInDialog(SignInScreenParts parts, QWidget* parent = nullptr);
  ~SignInDialog() override;

  [[nodiscard]] View view() const noexcept { return view_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] bool submitAllowed() const;

  void reject() override;
  void done(int result) override;

 private:
  void setView(View view);
  void setBusy(bool busy);
  void setError(const std::optional<QString>& error);
  void refresh();
  [[nodiscard]] QString trimmedEmail() const;

  void submit();
  void submitCredentials();
  void runCredentials(bool creating, const QString& email);
  void requestReset();
  void signInWithGoogle();
  void googleFailed(const std::exception_ptr& failure);
  void afterSuccess(bool created, const QString& email);
  void finish();

  SignInScreenParts parts_;
  View view_ = View::signIn;
  bool busy_ = false;
  bool closed_ = false;
  QString sentTo_;
  std::optional<QString> emailClaim_;

  QLabel* title_;
  QWidget* form_;
  QLabel* intro_;
  GoogleContinueButton* google_ = nullptr;
  QLabel* or_ = nullptr;
  QLabel* resetText_;
  QLineEdit* email_;
  QWidget* passwordPart_;
  PasswordField* password_;
  QLabel* rule_;
  QWidget* confirmationPart_;
  PasswordField* confirmation_;
  QLabel* error_;
  QPushButton* forgot_;
  QPushButton* toggle_;
  QLabel* resetSent_;
  QVBoxLayout* confirmSlot_;
  ConfirmEmailStep* step_ = nullptr;
  QWidget* actions_;
  QPushButton* cancel_;
  QPushButton* back_;
  QPushButton* primary_;
};

// The reset-sent view's words for an address.
[[nodiscard]] QString resetSentLine(const QString& email);

// Shows the dialog over `over`'s window; true when it finished after a
// sign-in or account creation, false when it was cancelled, dismissed or
// went with its window.
[[nodiscard]] QFuture<bool> showSignInDialog(QWidget* over, StateContainer& container);
// showSignInDialog as the screens' action; `container` must outlive it.
[[nodiscard]] ScreenAction signInDialogAction(StateContainer& container);

}  // namespace pv
