// The Account tab: the cloud sign-in state with its sign-in or sign-out
// button, the account rows of the sign-in area, and the reminder
// notifications. None of it keeps state: each row follows the session,
// the configured sign-in operations and the reminder capability. UI thread
// only.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/sign_in_services.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/settings/section_factory.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace pv {

// The rows the sign-in area puts on the tab; each shows itself only when it
// applies. By default the sign-in-again notice, the two-step reset notice
// banner, the e-mail confirmation row, the password-change button, the
// two-step row, the account deletion button and the developer sign-in are
// made.
struct AccountTabParts {
  SettingsSectionFactory signInAgainRow = noSettingsSection();
  SettingsSectionFactory twoStepResetNoticeBanner = noSettingsSection();
  SettingsSectionFactory emailConfirmationRow = noSettingsSection();
  SettingsSectionFactory changeSignInPasswordButton = noSettingsSection();
  SettingsSectionFactory twoStepRow = noSettingsSection();
  SettingsSectionFactory deleteAccountButton = noSettingsSection();
  // The developer sign-in dialog; unset while there is none.
  ScreenAction showDevSignInDialog{};
};

extern const ComputedProvider<AccountTabParts> accountTabPartsProvider;

// A progress ring until the first session arrives; signed in, the account's
// address (or "Signed in") and "Sign out"; otherwise "Sign in". Either
// button is off when no sign-in operations are configured.
class SignInStateRow final : public QWidget {
 public:
  // `container` must outlive the row.
  explicit SignInStateRow(StateContainer& container, QWidget* parent = nullptr);

 private:
  void refresh();
  void signIn();
  void signOut();

  StateContainer& container_;
  std::optional<AuthSession> session_;
  QStackedWidget* states_;
  QLabel* email_;
  QPushButton* signOut_;
  QPushButton* signIn_;
};

class AccountTab final : public QWidget {
 public:
  // `container` must outlive the tab.
  explicit AccountTab(StateContainer& container, QWidget* parent = nullptr);
};

}  // namespace pv
