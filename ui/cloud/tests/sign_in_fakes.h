// Fakes of what the sign-in screens call: actions whose every call waits
// until the test answers it, a session the test sets, a breach check and a
// crash reporter that record what they were given, and the state graph
// that holds them.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/app_lifecycle.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/confirm_email_prompt_store.h"
#include "cloud/auth/password_breach_check.h"
#include "cloud/auth/sign_in_clock.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "ui/cloud/account/sign_in_screen_parts.h"

namespace pv::testsupport {

// Waits until `object` is gone; a deferred deletion counts.
template <class T>
bool deletedSoon(const QPointer<T>& object) {
  return spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
  });
}

// One call of the actions, answered by the test.
struct ActionCall {
  QString name;
  QString email;
  QString password;
  std::shared_ptr<QPromise<void>> done = std::make_shared<QPromise<void>>();
  std::shared_ptr<QPromise<bool>> answered = std::make_shared<QPromise<bool>>();

  void succeed() const {
    done->finish();
    answered->addResult(true);
    answered->finish();
  }
  void answer(bool value) const {
    answered->addResult(value);
    answered->finish();
  }
  void fail(std::exception_ptr failure) const {
    done->setException(failure);
    done->finish();
    answered->setException(failure);
    answered->finish();
  }
  void fail(SignInFailureReason reason) const { fail(std::make_exception_ptr(SignInActionException(reason, "test"))); }
};

class ScriptedSignIn final : public SignInActions, public AccountBasics {
 public:
  QFuture<void> signIn(const QString& email, const QString& password) override { return call("signIn", email, password); }
  QFuture<void> signUp(const QString& email, const QString& password) override { return call("signUp", email, password); }
  QFuture<void> signInWithGoogle(const QString& idToken, const std::optional<QString>&) override {
    return call("signInWithGoogle", idToken, {});
  }
  QFuture<void> deleteAccount(const QString&) override { return call("deleteAccount", {}, {}); }
  QFuture<void> signOut() override { return call("signOut", {}, {}); }
  QFuture<void> sendPasswordReset(const QString& email) override { return call("sendPasswordReset", email, {}); }
  QFuture<void> changeSignInPassword(const QString&, const QString&) override {
    return call("changeSignInPassword", {}, {});
  }
  QFuture<void> sendVerificationEmail() override { return call("sendVerificationEmail", {}, {}); }
  QFuture<bool> checkEmailVerified() override {
    (void)call("checkEmailVerified", {}, {});
    return calls.back().answered->future();
  }

  // The calls of one name, in order.
  [[nodiscard]] std::vector<ActionCall> named(const QString& name) const {
    std::vector<ActionCall> found;
    for (const ActionCall& each : calls) {
      if (each.name == name) found.push_back(each);
    }
    return found;
  }
  [[nodiscard]] std::vector<QString> names() const {
    std::vector<QString> all;
    for (const ActionCall& each : calls) all.push_back(each.name);
    return all;
  }

  std::deque<ActionCall> calls;

 private:
  QFuture<void> call(const char* name, const QString& email, const QString& password) {
    calls.push_back(ActionCall{QString::fromLatin1(name), email, password});
    calls.back().done->start();
    calls.back().answered->start();
    return calls.back().done->future();
  }
};

// A session the test sets; watchers hear each change.
class SetSession final : public AuthService {
 public:
  [[nodiscard]] AuthSession current() const override { return session_; }
  [[nodiscard]] EventSource<AuthSession> watch() const override {
    return [this](std::function<void(const AuthSession&)> onValue, std::function<void(std::exception_ptr)>) {
      auto listener = std::make_shared<std::function<void(const AuthSession&)>>(std::move(onValue));
      listeners_.push_back(listener);
      (*listener)(session_);
      return std::shared_ptr<void>(listener);
    };
  }
  [[nodiscard]] QFuture<std::optional<QString>> freshIdToken() override { return QtFuture::makeReadyFuture(session_.uid); }
  [[nodiscard]] QFuture<std::optional<QString>> forceFreshIdToken() override {
    return QtFuture::makeReadyFuture(session_.uid);
  }
  void set(AuthSession session) {
    session_ = std::move(session);
    for (const auto& weak : listeners_) {
      if (const auto listener = weak.lock()) (*listener)(session_);
    }
  }
  static AuthSession signedIn(const char* uid, const char* email, bool verified) {
    AuthSession session;
    session.uid = QString::fromLatin1(uid);
    session.email = QString::fromLatin1(email);
    session.emailVerified = verified;
    return session;
  }

 private:
  AuthSession session_;
  mutable std::vector<std::weak_ptr<std::function<void(const AuthSession&)>>> listeners_;
};

class RecordingBreachCheck final : public PasswordBreachCheck {
 public:
  QFuture<bool> isBreached(const QString& password) override {
    asked.push_back(password);
    return QtFuture::makeReadyFuture(breached);
  }
  bool breached = false;
  std::vector<QString> asked;
};

class RecordingReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr& error, const QString&, const CrashReportOptions&) override {
    errors.push_back(error);
  }
  void recordFrameworkError(const std::exception_ptr& error, const QString&) override { errors.push_back(error); }
  void recordAnomaly(const QString&, const TelemetryParams&) override {}
  std::vector<std::exception_ptr> errors;
};

// The state graph of the sign-in screens over the fakes; the prompt store
// is an INI file in a temporary folder.
struct SignInWorld {
  std::shared_ptr<ScriptedSignIn> actions = std::make_shared<ScriptedSignIn>();
  std::shared_ptr<SetSession> auth = std::make_shared<SetSession>();
  std::shared_ptr<RecordingBreachCheck> breach = std::make_shared<RecordingBreachCheck>();
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
  QTemporaryDir preferences;
  std::shared_ptr<ConfirmEmailPromptStore> prompts = std::make_shared<SharedPreferencesConfirmEmailPromptStore>(
      preferences.filePath(QStringLiteral("prefs.ini")));
  // Without them the actions are not the cloud's: no account basics.
  bool basics = true;

  template <class T>
  static Override constant(const ComputedProvider<T>& provider, T value, const char* name) {
    return Override::of(provider,
                        ComputedProvider<T>(QString::fromLatin1(name), [value = std::move(value)](Ref&) { return value; }));
  }

  [[nodiscard]] std::vector<Override> overrides() const {
    return {constant<std::shared_ptr<SignInActions>>(signInActionsProvider, actions, "signInActionsProvider"),
            constant<std::shared_ptr<AccountBasics>>(accountBasicsProvider,
                                                     basics ? actions : std::shared_ptr<AccountBasics>(),
                                                     "accountBasicsProvider"),
            constant<std::shared_ptr<AuthService>>(authServiceProvider, auth, "authServiceProvider"),
            constant<std::shared_ptr<PasswordBreachCheck>>(passwordBreachCheckProvider, breach,
                                                           "passwordBreachCheckProvider"),
            constant<std::shared_ptr<ConfirmEmailPromptStore>>(confirmEmailPromptStoreProvider, prompts,
                                                               "confirmEmailPromptStoreProvider"),
            constant<std::shared_ptr<Clock>>(signInClockProvider, clock, "signInClockProvider"),
            constant<std::shared_ptr<AppLifecycle>>(appLifecycleProvider, lifecycle, "appLifecycleProvider"),
            constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter, "crashReporterProvider")};
  }
};

}  // namespace pv::testsupport
