// The bare e-mail and password sign-in of a development build that points
// at a development cloud project: it calls the identity provider's own
// sign-in (which asks for a second factor itself) without the sign-in
// actions' classification, so a failure shows as the service tells it.
// "Cancel" closes it even while a sign-in runs; that result is then
// ignored. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

class FirebaseAuthActions;
class PasswordField;

class DevSignInDialog final : public QDialog {
 public:
  static constexpr int kContentWidth = 360;

  DevSignInDialog(std::shared_ptr<FirebaseAuthActions> actions, const QString& projectId, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] bool submitAllowed() const;
  void done(int result) override;

 private:
  void signIn();
  void setError(const std::optional<QString>& error);
  void refresh();

  std::shared_ptr<FirebaseAuthActions> actions_;
  bool busy_ = false;
  bool closed_ = false;
  QLineEdit* email_;
  PasswordField* password_;
  QLabel* error_;
  QPushButton* signIn_;
};

// Shows the dialog over `over`'s window; finishes when it has closed.
QFuture<void> showDevSignInDialog(QWidget* over, StateContainer& container);

}  // namespace pv
