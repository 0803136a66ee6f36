// Changes the signed-in user's sign-in password: the new one is checked
// here (match, rule, difference, breach) before the account basics
// re-authenticate with the current one and set it. Every expected failure
// keeps the typed values and shows one line; results that arrive after it
// closed change nothing; its fields are cleared when it closes. UI thread
// only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace pv {

class AccountBasics;
class CrashReporter;
class PasswordBreachCheck;
class PasswordField;
class SnackBarHost;
class StateContainer;

struct ChangeSignInPasswordParts {
  std::shared_ptr<AccountBasics> basics;
  std::shared_ptr<PasswordBreachCheck> breachCheck;
  std::shared_ptr<CrashReporter> reporter;
  // Where the confirmation goes once the dialog has closed.
  QPointer<SnackBarHost> messages;
};

class ChangeSignInPasswordDialog final : public QDialog {
 public:
  static constexpr int kContentWidth = 400;

  explicit ChangeSignInPasswordDialog(ChangeSignInPasswordParts parts, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] bool submitAllowed() const;

  void reject() override;
  void done(int result) override;

 private:
  void submit();
  void change();
  void failed(const std::exception_ptr& failure);
  void setError(const std::optional<QString>& error);
  void setBusy(bool busy);
  void refresh();

  ChangeSignInPasswordParts parts_;
  bool busy_ = false;
  bool closed_ = false;
  PasswordField* current_;
  PasswordField* next_;
  PasswordField* confirmation_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* change_;
};

// Opens the dialog over `over`'s window; finishes when it has closed.
QFuture<void> showChangeSignInPasswordDialog(QWidget* over, StateContainer& container);

}  // namespace pv
