// The step that asks a new or unconfirmed account to open the link the
// sign-in service mails: it sends a link the moment it is first shown,
// offers "Send again" once the resend delay has passed after a sent link
// (at once after a failed send), checks on "I've confirmed" and runs its
// done action on a confirmed address or on "Later". Results that arrive
// after it has gone change nothing; its timer goes with it. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "ui/cloud/account/sign_in_screen_parts.h"

class QLabel;
class QPushButton;

namespace pv {

class Timer;

class ConfirmEmailStep final : public QWidget {
 public:
  static constexpr std::chrono::seconds kResendDelay{60};

  ConfirmEmailStep(SignInScreenParts parts, QString email, std::function<void()> onDone,
                   std::optional<QString> lead = std::nullopt, std::chrono::milliseconds resendDelay = kResendDelay,
                   QWidget* parent = nullptr);
  ~ConfirmEmailStep() override;

  [[nodiscard]] bool canResend() const noexcept { return canResend_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void sendLink();
  void checkConfirmed();
  void confirmed();
  void setError(const std::optional<QString>& error);
  void refresh();

  SignInScreenParts parts_;
  QString email_;
  std::function<void()> onDone_;
  std::chrono::milliseconds resendDelay_;
  bool shownOnce_ = false;
  bool canResend_ = false;
  bool busy_ = false;
  bool notYet_ = false;
  std::unique_ptr<Timer> resendTimer_;
  QLabel* notYetLine_;
  QLabel* error_;
  QPushButton* later_;
  QPushButton* sendAgain_;
  QPushButton* confirmed_;
};

}  // namespace pv
