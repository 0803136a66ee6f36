// What the state graph needs of sign-in: the session, the service behind it
// and the sign-in actions. Without an identity provider (no cloud
// configuration) the stub service is always signed out and every action
// value is none. The services' futures may finish on any thread; their
// callers watch them.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/event_stream.h"
#include "app/state/google_desktop_sign_in.h"
#include "app/state/sign_in_failure.h"
#include "core/crypto/secret_bytes.h"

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

// The identity provider's published ids of the sign-in methods.
inline constexpr const char* kPasswordProviderId = "password";
inline constexpr const char* kGoogleProviderId = "google.com";
inline constexpr const char* kMicrosoftProviderId = "microsoft.com";
inline constexpr const char* kAppleProviderId = "apple.com";

enum class RecentSignInMethod { password, google, microsoft, apple, none };

// How the user last signed in, from the linked methods and the ID token's
// sign-in provider (none when it could not be read).
[[nodiscard]] RecentSignInMethod recentSignInMethodOf(const QStringList& providerIds,
                                                      const std::optional<QString>& signInProvider);

// The tokens of a Google sign-in in the browser; no text form, so that they
// never reach a log.
struct GoogleTokens {
  QString idToken;
  std::optional<QString> accessToken;
};

// Runs the browser sign-in with an optional address as hint; fails with
// ProviderFlowCancelled or SignInActionException.
using GoogleTokensSource = std::function<QFuture<GoogleTokens>(const std::optional<QString>& loginHint)>;

// A provider's credential (Google: its ID and access tokens).
struct AuthCredential {
  QString providerId;
  QString idToken;
  std::optional<QString> accessToken;
};

// What the screens call. Every failure but a programming error arrives as
// SignInActionException or ProviderFlowCancelled, apart from the plain
// failures (AuthActionFailure) that sign-in, sign-up, the Google sign-in and
// the deletion pass on.
class SignInActions {
 public:
  virtual ~SignInActions();
  [[nodiscard]] virtual QFuture<void> signIn(const QString& email, const QString& password) = 0;
  [[nodiscard]] virtual QFuture<void> signUp(const QString& email, const QString& password) = 0;
  [[nodiscard]] virtual QFuture<void> signInWithGoogle(const QString& idToken,
                                                       const std::optional<QString>& accessToken) = 0;
  // Re-authenticates with the password, deletes the account, signs out.
  [[nodiscard]] virtual QFuture<void> deleteAccount(const QString& password) = 0;
  // Not guarded: the provider's failure arrives as it is.
  [[nodiscard]] virtual QFuture<void> signOut() = 0;
};

class AccountBasics {
 public:
  virtual ~AccountBasics();
  [[nodiscard]] virtual QFuture<void> sendPasswordReset(const QString& email) = 0;
  [[nodiscard]] virtual QFuture<void> changeSignInPassword(const QString& currentPassword,
                                                           const QString& newPassword) = 0;
  [[nodiscard]] virtual QFuture<void> sendVerificationEmail() = 0;
  // True once the address is confirmed; then tokens carry it from now on.
  [[nodiscard]] virtual QFuture<bool> checkEmailVerified() = 0;
};

class ProviderAccountActions {
 public:
  virtual ~ProviderAccountActions();
  [[nodiscard]] virtual QFuture<RecentSignInMethod> recentSignInMethod() = 0;
  // Only google is supported; another method fails with (unknown, "unsupported").
  [[nodiscard]] virtual QFuture<void> reauthenticateWithProvider(GoogleTokensSource tokens,
                                                                 RecentSignInMethod method) = 0;
  [[nodiscard]] virtual QFuture<void> deleteAccountWithProvider(GoogleTokensSource tokens,
                                                                RecentSignInMethod method) = 0;
};

// One enrolled second factor as the user sees it.
struct SecondFactorHint {
  QString uid;  // the enrolment id at the provider
  QString displayName;  // "" when the provider has none
  QDateTime enrolledAt;  // UTC, whole milliseconds
  // "SecondFactorHint(uid)".
  [[nodiscard]] QString toString() const;
  friend bool operator==(const SecondFactorHint&, const SecondFactorHint&) = default;
};

enum class SecondFactorAnswer { signedIn, wrongCode, expired, tooManyAttempts, failed };

[[nodiscard]] QString secondFactorAnswerName(SecondFactorAnswer answer);

// The answer to one submitted code; offerStartOver asks the prompt to offer
// a fresh sign-in.
struct SecondFactorResult {
  SecondFactorAnswer answer = SecondFactorAnswer::failed;
  bool offerStartOver = false;
  // "SecondFactorResult(answer, offerStartOver: flag)".
  [[nodiscard]] QString toString() const;
  friend bool operator==(const SecondFactorResult&, const SecondFactorResult&) = default;
};

// Checks one code for a factor: (factor uid, code) to its result.
using SecondFactorSubmit = std::function<QFuture<SecondFactorResult>(const QString& factorUid, const QString& code)>;
// The code prompt: shown with the hints and a submit function; its future
// ends when it closes. An empty prompt closes at once.
using SecondFactorPrompt =
    std::function<QFuture<void>(const QList<SecondFactorHint>& hints, const SecondFactorSubmit& submit)>;

// Runs one challenge: shows the prompt, hands its codes to `answer` one at a
// time and ends once the prompt has closed and no attempt is in flight.
// Succeeds when a code signed in; fails with SecondFactorException
// (cancelled, expired, tooManyAttempts) or with the failure of `answer`
// unchanged. UI thread only.
[[nodiscard]] QFuture<void> runSecondFactorPrompt(const SecondFactorPrompt& prompt, SecondFactorSubmit answer,
                                                  const QList<SecondFactorHint>& hints);

enum class SecondFactorEnrollmentFailure {
  unverifiedEmail,
  sessionExpired,
  recentLoginRequired,
  wrongCode,
  alreadyEnrolled,
  limitExceeded,
  unsupportedFirstFactor,
  notFound,
  tooManyAttempts,
  network,
  unknown,
};

[[nodiscard]] QString secondFactorEnrollmentFailureName(SecondFactorEnrollmentFailure failure);

// Text: "SecondFactorEnrollmentException(code)".
class SecondFactorEnrollmentException : public Error {
 public:
  SecondFactorEnrollmentException(SecondFactorEnrollmentFailure failure, QString code);
  [[nodiscard]] SecondFactorEnrollmentFailure failure() const noexcept { return failure_; }
  [[nodiscard]] const QString& code() const noexcept { return code_; }

 private:
  SecondFactorEnrollmentFailure failure_;
  QString code_;
};

// A started enrolment: the setup key (in groups of four), the provisioning
// URL and the provider's handle, each in wiped memory, and the provider's
// deadline. Text: "EnrollmentSecret()". Shared between the page that shows
// it and the finishing call; UI thread only.
class EnrollmentSecret {
 public:
  EnrollmentSecret(QByteArrayView setupKey, QByteArrayView qrCodeUrl, QByteArrayView handle,
                   std::optional<QDateTime> deadline);
  // None once cleared.
  [[nodiscard]] std::optional<QString> setupKey() const;
  [[nodiscard]] std::optional<QString> qrCodeUrl() const;
  [[nodiscard]] std::shared_ptr<const SecretBytes> takeHandle() const { return handle_; }
  [[nodiscard]] const std::optional<QDateTime>& deadline() const noexcept { return deadline_; }
  // Wipes the key, the URL and the handle; the deadline stays.
  void clear() noexcept;
  [[nodiscard]] static QString toString() { return QStringLiteral("EnrollmentSecret()"); }

 private:
  std::shared_ptr<const SecretBytes> setupKey_;
  std::shared_ptr<const SecretBytes> qrCodeUrl_;
  std::shared_ptr<const SecretBytes> handle_;
  std::optional<QDateTime> deadline_;
};

// The second-factor operations of the two-step page. All but confirmPassword
// fail with SecondFactorEnrollmentException or an unexpected failure as it
// is; confirmPassword fails with SignInActionException or a plain failure.
class SecondFactorActions {
 public:
  virtual ~SecondFactorActions();
  [[nodiscard]] virtual QFuture<std::shared_ptr<EnrollmentSecret>> startEnrollment() = 0;
  // A wrong code leaves the secret usable; success or any other failure
  // clears it.
  [[nodiscard]] virtual QFuture<void> finishEnrollment(std::shared_ptr<EnrollmentSecret> secret, const QString& code,
                                                       const QString& displayName) = 0;
  // In the provider's order, phone factors included.
  [[nodiscard]] virtual QFuture<QList<SecondFactorHint>> listFactors() = 0;
  [[nodiscard]] virtual QFuture<void> removeFactor(const QString& uid) = 0;
  // Re-authenticates with the password, asking for a code when challenged.
  [[nodiscard]] virtual QFuture<void> confirmPassword(const QString& password) = 0;
};

// The identity provider's own operations, one per provider call, failing
// with the provider's errors (IdentityProviderError) and the plain failures
// "No user signed in" and "User has no email" (AuthActionFailure). A call
// that may meet a second-factor challenge runs through the challenge wrapper.
class FirebaseAuthActions {
 public:
  virtual ~FirebaseAuthActions();
  [[nodiscard]] virtual QFuture<void> signInWithEmailAndPassword(const QString& email, const QString& password) = 0;
  // Creates the account, or links the address to an anonymous user.
  [[nodiscard]] virtual QFuture<void> registerWithEmailAndPassword(const QString& email, const QString& password) = 0;
  // Signs in with the credential, or links it to an anonymous user.
  [[nodiscard]] virtual QFuture<void> signInOrLinkWithCredential(const AuthCredential& credential) = 0;
  [[nodiscard]] virtual QFuture<void> reauthenticateWithPassword(const QString& password) = 0;
  [[nodiscard]] virtual QFuture<void> reauthenticateWithCredential(const AuthCredential& credential) = 0;
  // Re-authenticates with the current password, then sets the new one.
  [[nodiscard]] virtual QFuture<void> changePassword(const QString& currentPassword, const QString& newPassword) = 0;
  [[nodiscard]] virtual QFuture<void> resetPassword(const QString& email) = 0;
  // Sends the confirmation mail unless nobody is signed in or the address
  // is confirmed already.
  [[nodiscard]] virtual QFuture<void> sendEmailVerification() = 0;
  // False when signed out; else the reloaded user's confirmation.
  [[nodiscard]] virtual QFuture<bool> checkEmailVerified() = 0;
  // Reloads the user: only "requires-recent-login" of the provider's
  // refusals fails it.
  [[nodiscard]] virtual QFuture<void> checkSessionFreshForDeletion() = 0;
  // Marks the user's own sign-out first; clears it again on failure.
  [[nodiscard]] virtual QFuture<void> deleteCurrentAccount() = 0;
  [[nodiscard]] virtual QFuture<void> signOut() = 0;
  [[nodiscard]] virtual QFuture<RecentSignInMethod> recentSignInMethod() = 0;
  // An ID token refreshed from the provider; nothing when signed out.
  [[nodiscard]] virtual QFuture<void> refreshIdToken() = 0;
  // The signed-in user's address; none when signed out or without one.
  [[nodiscard]] virtual std::optional<QString> currentEmail() const = 0;
};

// The application's sign-in actions around the identity provider's, each
// behind its guard (sign_in_failure.h).
class FirebaseSignInActions final : public SignInActions, public AccountBasics, public ProviderAccountActions {
 public:
  explicit FirebaseSignInActions(std::shared_ptr<FirebaseAuthActions> auth);

  [[nodiscard]] QFuture<void> signIn(const QString& email, const QString& password) override;
  [[nodiscard]] QFuture<void> signUp(const QString& email, const QString& password) override;
  [[nodiscard]] QFuture<void> signInWithGoogle(const QString& idToken,
                                               const std::optional<QString>& accessToken) override;
  [[nodiscard]] QFuture<void> deleteAccount(const QString& password) override;
  [[nodiscard]] QFuture<void> signOut() override { return auth_->signOut(); }

  [[nodiscard]] QFuture<void> sendPasswordReset(const QString& email) override;
  [[nodiscard]] QFuture<void> changeSignInPassword(const QString& currentPassword, const QString& newPassword) override;
  [[nodiscard]] QFuture<void> sendVerificationEmail() override;
  [[nodiscard]] QFuture<bool> checkEmailVerified() override;

  [[nodiscard]] QFuture<RecentSignInMethod> recentSignInMethod() override;
  [[nodiscard]] QFuture<void> reauthenticateWithProvider(GoogleTokensSource tokens, RecentSignInMethod method) override;
  [[nodiscard]] QFuture<void> deleteAccountWithProvider(GoogleTokensSource tokens, RecentSignInMethod method) override;

 private:
  std::shared_ptr<FirebaseAuthActions> auth_;
};

enum class SyncIdentityBindingOutcome {
  matched,                       // the stored digest is this machine's
  establishedFirstRun,           // none was stored; this machine's is now
  mismatchWiped,                 // the identity was wiped; this machine's digest is stored
  skippedNonReleaseBuild,        // not the release build
  skippedIdentifierUnavailable,  // no digest this launch, or the check failed; nothing wiped
};

// The outcome of the start-up step "checkSyncIdentityBinding", passed on.
struct SyncIdentityBindingResult {
  SyncIdentityBindingOutcome outcome = SyncIdentityBindingOutcome::skippedIdentifierUnavailable;

  friend bool operator==(const SyncIdentityBindingResult&, const SyncIdentityBindingResult&) = default;
};

// The sign-out of the given actions; none without actions.
[[nodiscard]] std::function<QFuture<void>()> signOutActionFor(const std::shared_ptr<SignInActions>& actions);

}  // namespace pv
