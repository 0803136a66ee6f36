// The compact notice that asks the signed-in user to confirm their e-mail,
// and the Account tab's row that shows it while the address is unconfirmed.
// The notice sends a link to the session's address, checks on "I've
// confirmed" and, with auto check, checks quietly (no busy state, no
// message) when it comes into view and when the application is resumed
// while it is in view. Results that arrive after it has gone change
// nothing. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/cloud/account/sign_in_screen_parts.h"

class QLabel;
class QPushButton;

namespace pv {

class StateContainer;

struct EmailConfirmationNoticeOptions {
  QString lead;
  bool showConfirmed = false;
  bool autoCheck = false;
  // Run when a check finds the address confirmed.
  std::function<void()> onConfirmed{};
};

class EmailConfirmationNotice final : public QWidget {
 public:
  EmailConfirmationNotice(SignInScreenParts parts, EmailConfirmationNoticeOptions options, QWidget* parent = nullptr);
  ~EmailConfirmationNotice() override;

  [[nodiscard]] bool busy() const noexcept { return busy_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void sendLink();
  void checkConfirmed();
  void checkQuietly();
  void confirmed();
  void failed(const std::exception_ptr& failure);
  void refresh();

  SignInScreenParts parts_;
  EmailConfirmationNoticeOptions options_;
  std::uint64_t lifecycleObserver_ = 0;
  bool active_ = false;
  bool busy_ = false;
  bool notYet_ = false;
  bool checkingQuietly_ = false;
  std::optional<QString> sentTo_;
  std::optional<QString> error_;
  QPushButton* sendLink_ = nullptr;
  QPushButton* confirmed_ = nullptr;
  QLabel* body_;
  QLabel* notYetLine_;
  QLabel* errorLine_;
};

// Shows the notice, with the lead "Email not confirmed", "I've confirmed"
// and auto check, while a signed-in session's address is unconfirmed and
// account basics are available; a check that finds it confirmed hides the
// row for that uid before the session itself tells.
class SettingsEmailConfirmationRow final : public QWidget {
 public:
  // `container` must outlive the row.
  explicit SettingsEmailConfirmationRow(StateContainer& container, QWidget* parent = nullptr);

 private:
  void refresh();

  StateContainer& container_;
  std::optional<QString> confirmedUid_;
  std::optional<QString> noticeUid_;
  EmailConfirmationNotice* notice_ = nullptr;
};

}  // namespace pv
