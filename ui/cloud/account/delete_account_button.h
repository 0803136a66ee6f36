// "Delete account…" of the Account tab: asks for confirmation, re-
// authenticates (with the sign-in password, or in the browser for an
// account last signed in with Google while the browser sign-in is built)
// and deletes the cloud account, which then signs out. It touches no
// ledger and no cloud record of the application's own. Every outcome is a
// notice in the window's message area; the dialog has closed by then.
// UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/sign_in_services.h"

class QPushButton;

namespace pv {

class PasswordField;
class StateContainer;

// What a press works with, read when it happens.
struct AccountDeletionParts {
  std::shared_ptr<SignInActions> deletion;
  std::shared_ptr<ProviderAccountActions> provider;
  // The browser re-authentication; none while the browser sign-in is off.
  GoogleTokensSource browserTokens;
  std::shared_ptr<AuthService> auth;
};

// The parts in the state graph; the browser's waiting dialog opens over
// `context`'s window.
[[nodiscard]] AccountDeletionParts accountDeletionPartsOf(StateContainer& container, QWidget* context);

// The notice of a failed deletion; none for a cancelled second factor.
[[nodiscard]] std::optional<QString> accountDeletionFailureLine(SignInFailureReason reason, bool browser,
                                                                const std::optional<QString>& email);

// The confirmation. Answers the password exactly as typed (password mode),
// the empty text (browser mode) or none; once.
class DeleteAccountDialog final : public QDialog {
 public:
  explicit DeleteAccountDialog(bool browser, QWidget* parent = nullptr);
  [[nodiscard]] const std::optional<QString>& answer() const noexcept { return answer_; }
  void done(int result) override;

 private:
  void confirm();
  bool browser_;
  bool closed_ = false;
  PasswordField* password_ = nullptr;
  QPushButton* delete_;
  std::optional<QString> answer_;
};

class DeleteAccountButton final : public QWidget {
 public:
  using PartsSource = std::function<AccountDeletionParts(QWidget* button)>;
  explicit DeleteAccountButton(PartsSource parts, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  void press();

 private:
  void ask(bool browser, const AccountDeletionParts& parts);
  void run(bool browser, const QString& password, const AccountDeletionParts& parts);
  void setBusy(bool busy);

  PartsSource parts_;
  bool busy_ = false;
  // From the press until the dialog answered.
  bool asking_ = false;
  QPushButton* button_;
};

}  // namespace pv
