// The page on which a signed-in user manages two-step sign-in: whether it
// is on, the enrolled authenticators, the enrolment of an authenticator app
// (confirmation, QR code and setup key, first code, name) and removal. The
// setup key, the URL and the QR image go with the pending secret on every
// exit (cancel, expiry, success, close) and are never logged; a copied key
// is cleared from the clipboard only when nothing replaced it. Results that
// arrive after the page closed change nothing, except that a secret that
// arrives then is cleared at once. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/sign_in_services.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

class Clock;
class PasswordField;
class SecretClipboard;
class StateContainer;
class Timer;

// Whether setting up and removing authenticators is offered at all: fixed
// by the build, off as the product ships.
extern const ComputedProvider<bool> twoStepOfferedProvider;

// "Remove "name"? Two-step sign-in turns off, and signing in won't ask for a code."
[[nodiscard]] QString twoStepRemoveLastQuestion(const QString& name);
// "Remove "name"? Your other authenticator keeps working."
[[nodiscard]] QString twoStepRemoveOtherQuestion(const QString& name);

class TwoStepPage final : public QDialog {
 public:
  enum class Stage { loading, off, verify, password, scan, done, on, failed };
  enum class ConfirmKind { password, google, none };

  static constexpr int kQrSize = 240;

  // `container` must outlive the page.
  explicit TwoStepPage(StateContainer& container, QWidget* parent = nullptr);
  ~TwoStepPage() override;

  [[nodiscard]] Stage stage() const noexcept { return stage_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const std::optional<QString>& line() const noexcept { return line_; }
  [[nodiscard]] bool holdsSecret() const noexcept { return secret_ != nullptr; }
  [[nodiscard]] bool deadlineArmed() const;
  [[nodiscard]] ConfirmKind confirmKind() const;

  void done(int result) override;

 private:
  void load();
  void turnOn();
  void afterVerifyStep();
  void confirmPassword();
  void confirmWithGoogle();
  [[nodiscard]] QFuture<void> reauthWithGoogle();
  void beginEnrollment(std::function<QFuture<void>()> confirmation, bool google);
  void armDeadline(const std::shared_ptr<EnrollmentSecret>& secret);
  void expireSetup(const std::shared_ptr<EnrollmentSecret>& secret);
  void finish();
  void refreshFactors();
  void leaveSecret();
  void cancelSetup();
  void copyKey();
  void remove(const SecondFactorHint& factor);
  [[nodiscard]] std::optional<QString> lineForError(const std::exception_ptr& failure, bool google = false) const;
  [[nodiscard]] Stage restingStage() const { return factors_.isEmpty() ? Stage::off : Stage::on; }
  [[nodiscard]] bool shown() const noexcept { return !closed_; }
  [[nodiscard]] AuthSession session() const;
  void showMessage(const QString& text, std::chrono::milliseconds duration);

  void setStage(Stage stage);
  void rebuild();
  void refresh();
  void buildOff(QVBoxLayout& column, QWidget* view);
  void buildPassword(QVBoxLayout& column, QWidget* view);
  void buildScan(QVBoxLayout& column, QWidget* view);
  void buildOn(QVBoxLayout& column, QWidget* view);

  StateContainer& container_;
  std::shared_ptr<SecretClipboard> clipboard_;
  std::shared_ptr<Clock> clock_;
  Stage stage_ = Stage::loading;
  QList<SecondFactorHint> factors_;
  bool busy_ = false;
  bool closed_ = false;
  std::optional<QString> line_;
  std::shared_ptr<EnrollmentSecret> secret_;
  std::unique_ptr<Timer> deadline_;
  std::optional<int> copyCount_;
  QImage qrImage_;
  // Kept across the views, which take them in and give them back.
  PasswordField* password_;
  QLineEdit* code_;
  QLineEdit* name_;
  QWidget* view_ = nullptr;
  QVBoxLayout* viewSlot_;
  QLabel* lineLabel_ = nullptr;
  QLabel* qrLabel_ = nullptr;
  QPushButton* primary_ = nullptr;
  QList<QPushButton*> busyDisabled_;
  QList<QPushButton*> removeButtons_;
};

// Opens the page window-sized over `over`'s window; finishes when it has
// closed.
QFuture<void> showTwoStepPage(QWidget* over, StateContainer& container);

}  // namespace pv
