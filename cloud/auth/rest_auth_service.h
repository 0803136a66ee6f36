// The signed-in session over the identity service's REST interface: e-mail
// and password sign-in, ID tokens refreshed from the refresh token, and the
// sign-in kept across launches in the keychain (kept_sign_in.h). A refused
// refresh ("user-token-expired", "user-disabled", "user-not-found") signs
// the user out, so that every watcher hears a session ended with
// refreshRefused, and forgets the kept sign-in; a network failure leaves
// the user signed in. No token, key or address holding one reaches a log
// or an exception text. UI thread only; its futures finish there, from its
// event loop.
#pragma once

#include <QFuture>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "app/state/sign_in_services.h"
#include "cloud/auth/identity_answers.h"

#include <nlohmann/json_fwd.hpp>

class QNetworkAccessManager;

namespace pv {

class Clock;
class SecretStore;
struct HttpResponse;

// Where the identity service answers: its accounts interface and its token
// service, with the project's API key. Build settings (app_env.h).
struct IdentityEndpoints {
  QUrl identityOrigin;
  QUrl tokenOrigin;
  QString apiKey;
};

class RestAuthService final : public AuthService {
 public:
  static constexpr std::chrono::seconds kRequestLimit{15};
  // A cached ID token this close to its expiry is refreshed first.
  static constexpr std::chrono::seconds kTokenMargin{300};

  // The origins must be https; `allowLoopbackHttp` also admits
  // http://127.0.0.1 (tests and development builds, never release builds).
  // Throws ArgumentError otherwise.
  RestAuthService(IdentityEndpoints endpoints, std::shared_ptr<UserInitiatedSignOut> userSignOut,
                  std::shared_ptr<SecretStore> keychain, std::shared_ptr<Clock> clock, bool allowLoopbackHttp = false);
  ~RestAuthService() override;
  RestAuthService(const RestAuthService&) = delete;
  RestAuthService& operator=(const RestAuthService&) = delete;

  [[nodiscard]] AuthSession current() const override;
  [[nodiscard]] EventSource<AuthSession> watch() const override;
  [[nodiscard]] QFuture<std::optional<QString>> freshIdToken() override;
  [[nodiscard]] QFuture<std::optional<QString>> forceFreshIdToken() override;

  // Reads the kept sign-in and, unless someone signed in meanwhile or the
  // restore was abandoned, starts its session (without asking the service:
  // the next token fetch tells whether it still holds). True when a session
  // was restored; fails with the keychain's error.
  [[nodiscard]] QFuture<bool> restore();
  // Drops a restore still in flight: advances the restore generation and
  // gives the previous one.
  std::uint64_t abandonRestore();

  // Signs in and keeps the sign-in; fails with IdentityServiceError for a
  // refusal, with the transport's error or the keychain's. The session
  // starts only once the sign-in is kept.
  [[nodiscard]] QFuture<void> signInWithPassword(const QString& email, const QString& password);
  // Ends the session and forgets the kept sign-in. A sign-out the user chose
  // is marked on the shared flag first, by the caller.
  [[nodiscard]] QFuture<void> signOut();

  // The calls of the sign-in actions. Each fails with IdentityServiceError
  // for a refusal and with the transport's or the keychain's error; each
  // that needs a user fails with AuthActionFailure::noUser() without one.
  // Creates the account with its address and password and starts its session.
  [[nodiscard]] QFuture<void> signUpWithPassword(const QString& email, const QString& password);
  // Adds the address and password to the signed-in (anonymous) user.
  [[nodiscard]] QFuture<void> linkPassword(const QString& email, const QString& password);
  // Signs in with a provider's credential, or links it to the signed-in user.
  [[nodiscard]] QFuture<void> signInWithCredential(const AuthCredential& credential, bool link);
  // Signs the current user in again; another account's answer fails with
  // "user-mismatch" and changes nothing.
  [[nodiscard]] QFuture<void> reauthenticateWithPassword(const QString& password);
  [[nodiscard]] QFuture<void> reauthenticateWithCredential(const AuthCredential& credential);
  [[nodiscard]] QFuture<void> updatePassword(const QString& password);
  [[nodiscard]] QFuture<void> sendPasswordResetMail(const QString& email);
  [[nodiscard]] QFuture<void> sendVerificationMail();
  // Reads the account again; the session takes its details.
  [[nodiscard]] QFuture<AuthSession> reload();
  // Deletes the account at the service, then ends the session here.
  [[nodiscard]] QFuture<void> deleteAccount();
  // The sign-in provider claim of the current ID token (unverified).
  [[nodiscard]] QFuture<std::optional<QString>> signInProvider();
  // A user with neither an address nor a linked method.
  [[nodiscard]] bool anonymous() const;

  // A sign-in or re-authentication that needs a second factor fails with
  // SecondFactorRequired (second_factor_challenge.h); its resolve finishes
  // it with a factor's code as the first call would have ended.
  // The second-factor calls of the signed-in user. Enrolling and
  // withdrawing answer with new tokens, which the session takes.
  [[nodiscard]] QFuture<TotpSecret> startTotpEnrollment();
  [[nodiscard]] QFuture<void> finishTotpEnrollment(const std::shared_ptr<const SecretBytes>& session,
                                                   const QString& code, const QString& displayName);
  [[nodiscard]] QFuture<void> withdrawFactor(const QString& enrollmentId);
  [[nodiscard]] QFuture<QList<IdentityFactor>> enrolledFactors();

 private:
  struct User;
  struct Watchers;

  QFuture<std::optional<QString>> token(bool forceRefresh);
  // The current ID token, or AuthActionFailure::noUser().
  QFuture<QString> userToken();
  QFuture<HttpResponse> postJson(const QString& path, const nlohmann::json& body);
  // A sign-in answer, then the account's lookup: the new session, kept.
  QFuture<void> sessionFrom(const QFuture<HttpResponse>& answered);
  QFuture<void> sessionWith(const QFuture<IdentityTokens>& tokens);
  // A sign-in answer for the current user: its new tokens, kept.
  QFuture<void> renewFrom(const QFuture<HttpResponse>& answered);
  QFuture<void> renewWith(const QFuture<IdentityTokens>& tokens, std::uint64_t session, const QString& uid);
  // The tokens of a sign-in answer; one that needs a second factor fails
  // with SecondFactorRequired whose resolve hands the finished sign-in's
  // tokens to `apply`.
  QFuture<IdentityTokens> tokensFrom(const QFuture<HttpResponse>& answered,
                                     std::function<QFuture<void>(const QFuture<IdentityTokens>&)> apply);
  // The tokens of a finished second-factor call.
  QFuture<IdentityTokens> secondFactorTokensFrom(const QFuture<HttpResponse>& answered);
  QFuture<HttpResponse> withUserToken(const QString& path, nlohmann::json body);
  QFuture<HttpResponse> post(const QUrl& url, const QByteArray& contentType, const QByteArray& body);
  [[nodiscard]] static QUrl endpoint(const QUrl& origin, const QString& path);
  void begin(User user);
  void end();
  // Runs keychain changes one after another, so that a late write never
  // brings back an item that a later delete removed.
  QFuture<void> inTurn(std::function<QFuture<void>()> change);
  QFuture<void> keep(const User& user);
  void tell();

  IdentityEndpoints endpoints_;
  std::shared_ptr<UserInitiatedSignOut> userSignOut_;
  std::shared_ptr<SecretStore> keychain_;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<QObject> anchor_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::unique_ptr<User> user_;
  std::shared_ptr<Watchers> watchers_;
  // Advanced by every sign-in and sign-out: an answer for an older session
  // changes nothing.
  std::uint64_t sessionGeneration_ = 0;
  std::uint64_t restoreGeneration_ = 0;
  // Advanced by every re-authentication: a refresh answer from before it
  // applies nothing.
  std::uint64_t tokenGeneration_ = 0;
  std::optional<QFuture<std::optional<QString>>> refreshing_;
  QFuture<void> keychainTurn_;
};

}  // namespace pv
