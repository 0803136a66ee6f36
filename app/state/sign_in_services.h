// What the state graph needs of sign-in: the session, the service behind it
// and the sign-in actions. Without an identity provider (no cloud
// configuration) the stub service is always signed out and every action
// value is none. The services' futures may finish on any thread; their
// callers watch them.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/event_stream.h"

namespace pv {

struct AuthSession {
  std::optional<QString> uid;
  std::optional<QString> email;
  bool emailVerified = false;
  QStringList providerIds;
  // Why the service ended the session, when it did (a sign-out elsewhere,
  // a changed password); none for a user's own sign-out.
  std::optional<QString> endedReason{};

  friend bool operator==(const AuthSession&, const AuthSession&) = default;
};

class AuthService {
 public:
  virtual ~AuthService();
  [[nodiscard]] virtual AuthSession current() const = 0;
  // Tells the session whenever the signed-in user or its details change.
  [[nodiscard]] virtual EventSource<AuthSession> watch() const = 0;
  // None when signed out. A refusal ("user-token-expired", "user-disabled",
  // "user-not-found") signs the user out here and fails the future.
  [[nodiscard]] virtual QFuture<std::optional<QString>> forceFreshIdToken() = 0;
};

class StubAuthService final : public AuthService {
 public:
  [[nodiscard]] AuthSession current() const override { return {}; }
  [[nodiscard]] EventSource<AuthSession> watch() const override { return singleEvent(AuthSession{}); }
  [[nodiscard]] QFuture<std::optional<QString>> forceFreshIdToken() override;
};

class SignInActions {
 public:
  virtual ~SignInActions();
  [[nodiscard]] virtual QFuture<void> signOut() = 0;
};

// Marks of what else a set of sign-in actions can do.
class AccountBasics {
 public:
  virtual ~AccountBasics();
};
class ProviderAccountActions {
 public:
  virtual ~ProviderAccountActions();
};
class SecondFactorActions {
 public:
  virtual ~SecondFactorActions();
};

// The identity provider's own operations, as the sign-in subsystem wraps them.
class FirebaseAuthActions {
 public:
  virtual ~FirebaseAuthActions();
  [[nodiscard]] virtual QFuture<void> signOut() = 0;
};

// The application's sign-in actions around the identity provider's.
class FirebaseSignInActions final : public SignInActions, public AccountBasics, public ProviderAccountActions {
 public:
  explicit FirebaseSignInActions(std::shared_ptr<FirebaseAuthActions> auth) : auth_(std::move(auth)) {}
  [[nodiscard]] QFuture<void> signOut() override { return auth_->signOut(); }

 private:
  std::shared_ptr<FirebaseAuthActions> auth_;
};

// The browser sign-in flow: the code exchange endpoint and the URL opener.
struct GoogleDesktopSignIn {
  QString exchangeEndpoint;
  std::function<QFuture<bool>(const QString& url)> openUrl;
};

// The outcome of the start-up step "checkSyncIdentityBinding", passed on.
struct SyncIdentityBindingResult {
  QString outcome;
};

// The sign-out of the given actions; none without actions.
[[nodiscard]] std::function<QFuture<void>()> signOutActionFor(const std::shared_ptr<SignInActions>& actions);

}  // namespace pv
