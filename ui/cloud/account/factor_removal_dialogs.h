// The confirmations asked before an authenticator is removed: the account
// password, or a sign-in with Google again. Each opens modal over `over`'s
// window and answers once; Escape answers as "Cancel" does. The password
// field is cleared when its dialog closes. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <optional>

class QPushButton;

namespace pv {

class PasswordField;

// Accepted with the password exactly as typed; an empty one cannot be sent.
class FactorRemovalPasswordDialog final : public QDialog {
 public:
  static constexpr int kWidth = 360;
  explicit FactorRemovalPasswordDialog(QWidget* parent = nullptr);
  // The password when accepted, else none.
  [[nodiscard]] const std::optional<QString>& answer() const noexcept { return answer_; }
  void done(int result) override;

 private:
  void submit();
  PasswordField* password_;
  QPushButton* continue_;
  std::optional<QString> answer_;
};

class FactorRemovalGoogleDialog final : public QDialog {
 public:
  static constexpr int kWidth = 360;
  FactorRemovalGoogleDialog(const QString& assetsFolder, QWidget* parent = nullptr);
};

// The typed password, or none when cancelled or dismissed.
[[nodiscard]] QFuture<std::optional<QString>> askFactorRemovalPassword(QWidget* over);
// True when the user chose to sign in with Google again.
[[nodiscard]] QFuture<bool> askFactorRemovalGoogle(QWidget* over, const QString& assetsFolder);

}  // namespace pv
