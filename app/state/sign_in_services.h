// What the state graph needs of sign-in: the session, the service behind it
// and the sign-in actions. Without an identity provider (no cloud
// configuration) the stub service is always signed out and every action
// value is none. The services' futures may finish on any thread; their
// callers watch them.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/event_stream.h"

namespace pv {

// Why a session ended without the user asking.
enum class SessionEndedReason {
  // The identity service refused the user's token (the account was disabled
  // or deleted, or the token expired or was revoked).
  refreshRefused,
};

struct AuthSession {
  std::optional<QString> uid;
  std::optional<QString> email;
  bool emailVerified = false;
  // The linked sign-in methods ("password", ...): a set, kept in the order
  // first seen, without repeats.
  QStringList providerIds;
  // Set only on a signed-out session that ended without the user asking.
  std::optional<SessionEndedReason> endedReason{};

  [[nodiscard]] bool signedIn() const noexcept { return uid.has_value(); }
  [[nodiscard]] static AuthSession signedOut() { return {}; }
  [[nodiscard]] static AuthSession refusedSignOut() {
    AuthSession session;
    session.endedReason = SessionEndedReason::refreshRefused;
    return session;
  }

  // providerIds compare as sets.
  friend bool operator==(const AuthSession& a, const AuthSession& b);
};

// Order-independent in providerIds, as equality is.
[[nodiscard]] std::size_t qHash(const AuthSession& session, std::size_t seed = 0) noexcept;

// Set just before a sign-out or account deletion the user chose, so that the
// session stream tells it from one the identity service forced. One instance
// is shared by the service and the sign-in operations; UI thread only.
class UserInitiatedSignOut {
 public:
  void mark() noexcept { marked_ = true; }
  void clear() noexcept { marked_ = false; }
  [[nodiscard]] bool isMarked() const noexcept { return marked_; }

 private:
  bool marked_ = false;
};

class AuthService {
 public:
  virtual ~AuthService();
  [[nodiscard]] virtual AuthSession current() const = 0;
  // Tells the session whenever the signed-in user or its details change.
  [[nodiscard]] virtual EventSource<AuthSession> watch() const = 0;
  // The signed-in user's ID token, refreshed only when the cached one is
  // due; none when signed out. A refusal ("user-token-expired",
  // "user-disabled", "user-not-found") signs the user out here and fails the
  // future.
  [[nodiscard]] virtual QFuture<std::optional<QString>> freshIdToken() = 0;
  // As freshIdToken, always refreshed from the identity service.
  [[nodiscard]] virtual QFuture<std::optional<QString>> forceFreshIdToken() = 0;
};

class StubAuthService final : public AuthService {
 public:
  [[nodiscard]] AuthSession current() const override { return {}; }
  [[nodiscard]] EventSource<AuthSession> watch() const override { return singleEvent(AuthSession{}); }
  [[nodiscard]] QFuture<std::optional<QString>> freshIdToken() override;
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
