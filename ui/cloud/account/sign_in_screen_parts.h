// What the sign-in screens take from the state graph, read once when a
// screen is made so that a late result never reaches the graph, and where
// their unexpected failures go. UI thread only.
#pragma once

#include <QString>

#include <exception>
#include <memory>

class QWidget;

namespace pv {

class AccountBasics;
class AppLifecycle;
class AuthService;
class Clock;
class ConfirmEmailPromptStore;
class CrashReporter;
class GoogleDesktopSignIn;
class PasswordBreachCheck;
class SignInActions;
class StateContainer;

struct SignInScreenParts {
  std::shared_ptr<SignInActions> actions;
  // Present exactly when the actions are the cloud sign-in actions.
  std::shared_ptr<AccountBasics> basics;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<GoogleDesktopSignIn> googleFlow;
  std::shared_ptr<PasswordBreachCheck> breachCheck;
  std::shared_ptr<ConfirmEmailPromptStore> promptStore;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<AppLifecycle> lifecycle;
  std::shared_ptr<CrashReporter> reporter;
  QString assetsFolder;

  [[nodiscard]] static SignInScreenParts of(StateContainer& container);
};

// A failure the screen does not expect: to the crash reporter, and a
// failure notice in the message area of `screen`'s window when it has one.
void passOnUnexpectedFailure(QWidget* screen, const std::shared_ptr<CrashReporter>& reporter,
                             const std::exception_ptr& failure);

}  // namespace pv
