// A loopback fake of the identity service's REST interface: accounts with
// e-mail and password, ID tokens (unsigned JWTs with the service's claims)
// and refresh tokens, served by cpp-httplib on 127.0.0.1 (port 0 picks a
// free one) on its own threads. It keeps the rules the sign-in code relies
// on: the API key, the service's error bodies ({"error": {"code", "message",
// "status"}}), refusals of a disabled or deleted account, refresh tokens that
// a test revokes or that expire, and every expiry read from an injectable
// clock. The account calls keep the service's rules too: sign-up refuses a
// taken address and a short password; a password change and a deletion need
// a sign-in of the last five minutes (the ID token's auth_time); five wrong
// passwords in a row lock the account out for five minutes; a password
// change revokes the older refresh tokens; mails are recorded, not sent.
// Google credentials are the fake's own tokens (googleIdToken). Second
// factors: a password sign-in of an account with factors answers with a
// pending credential that expires; its finishing call, and the finishing
// call of an authenticator enrolment (whose session expires too), check
// the code by RFC 6238 (HMAC-SHA-1, 30 s steps, 6 digits, one step of
// drift either way) on the clock; five wrong codes lock the account out as
// wrong passwords do; enrolment needs a confirmed address and a recent
// sign-in; enrolling and withdrawing revoke the older refresh tokens and
// answer with new ones. Safe from any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pv::testing {

class FakeIdentityService {
 public:
  static constexpr std::int64_t kIdTokenLifetime = 3600;
  static constexpr std::int64_t kRecentLoginWindow = 300;
  static constexpr int kLockoutAfter = 5;
  static constexpr std::int64_t kLockoutTime = 300;
  static constexpr std::size_t kMinimumPasswordLength = 6;
  static constexpr std::int64_t kPendingSignInLifetime = 300;
  static constexpr std::int64_t kEnrollmentLifetime = 600;
  static constexpr std::int64_t kTotpStep = 30;

  struct Factor {
    std::string enrollmentId;
    std::string displayName;
    std::string enrolledAt;  // RFC 3339 with microseconds
    std::string secret;  // the raw TOTP key; empty for a phone factor
    std::string phoneNumber;
  };

  struct Mail {
    std::string requestType;  // "PASSWORD_RESET", "VERIFY_EMAIL"
    std::string email;
  };

  // `port` 0 picks a free one.
  explicit FakeIdentityService(std::string apiKey = "fake-api-key", int port = 0);
  ~FakeIdentityService();
  FakeIdentityService(const FakeIdentityService&) = delete;
  FakeIdentityService& operator=(const FakeIdentityService&) = delete;

  // Both the accounts interface and the token service answer here.
  [[nodiscard]] QString origin() const;
  [[nodiscard]] int port() const noexcept { return port_; }
  [[nodiscard]] const std::string& apiKey() const noexcept { return apiKey_; }

  // Unix seconds; the system's time until set.
  void setClock(std::function<std::int64_t()> now);
  // Refresh tokens older than this are refused as expired; none by default.
  void setRefreshTokenLifetime(std::int64_t seconds);

  // Gives the new account's uid.
  std::string addAccount(const std::string& email, const std::string& password, bool emailVerified = false,
                         std::vector<std::string> providers = {"password"});
  void setDisabled(const std::string& uid, bool disabled);
  void setEmailVerified(const std::string& uid, bool verified);
  void deleteAccount(const std::string& uid);
  void setEmail(const std::string& uid, const std::string& email);
  // An anonymous user (no address, no method) and a refresh token of it,
  // for a test to sign it in through a kept sign-in: nothing in the
  // application makes one.
  std::string addAnonymousAccount();
  std::string refreshTokenFor(const std::string& uid);
  // A Google ID token as the fake's signInWithIdp takes it.
  [[nodiscard]] static std::string googleIdToken(const std::string& subject, const std::string& email);
  // Links a Google identity to an account.
  void linkGoogle(const std::string& uid, const std::string& subject);
  [[nodiscard]] bool hasAccount(const std::string& uid) const;
  [[nodiscard]] bool passwordIs(const std::string& uid, const std::string& password) const;
  [[nodiscard]] std::vector<Mail> mails() const;
  // Every refresh token issued to the account until now is refused.
  void revokeRefreshTokens(const std::string& uid);
  // An authenticator factor with the raw key `secret`, or a phone factor;
  // each gives the enrolment id.
  std::string addTotpFactor(const std::string& uid, const std::string& displayName, const std::string& secret);
  std::string addPhoneFactor(const std::string& uid, const std::string& displayName, const std::string& phoneNumber);
  [[nodiscard]] std::vector<Factor> factorsOf(const std::string& uid) const;
  // The RFC 6238 code of a key for a Unix time.
  [[nodiscard]] static std::string totpCode(const std::string& secret, std::int64_t unixSeconds);
  // The next `count` calls answer `status` with a body that is not JSON.
  void failNext(int count, int status);

  // Stops answering: further calls find the port closed. Not restartable.
  void stop();

  // How many calls reached the route ("/v1/token", "/v1/accounts:lookup", ...).
  [[nodiscard]] int calls(const std::string& path) const;
  // Every ID and refresh token handed out, and the passwords: what no log
  // may show.
  [[nodiscard]] std::vector<std::string> secretsIssued() const;

 private:
  struct Account {
    std::string uid;
    std::string email;
    std::string password;
    bool emailVerified = false;
    bool disabled = false;
    std::vector<std::string> providers;
    std::int64_t validSince = 0;
    std::string googleSubject;
    int wrongPasswords = 0;
    int wrongCodes = 0;
    std::int64_t lockedUntil = 0;
    std::vector<Factor> factors;
  };
  struct PendingSignIn {
    std::string uid;
    std::int64_t expiresAt = 0;
  };
  struct EnrollmentSession {
    std::string uid;
    std::string secret;
    std::int64_t expiresAt = 0;
  };
  // How and when the session's sign-in was made: refreshed tokens keep it.
  struct SignedIn {
    std::int64_t authTime = 0;
    std::string provider;
  };
  struct RefreshToken {
    std::string uid;
    std::int64_t issuedAt = 0;
    SignedIn signedIn;
  };
  struct IdToken {
    std::string uid;
    std::int64_t expiresAt = 0;
    SignedIn signedIn;
  };

  void route(const std::string& path, std::function<void(const httplib::Request&, httplib::Response&)> handler);
  void signInWithPassword(const httplib::Request& request, httplib::Response& response);
  void lookup(const httplib::Request& request, httplib::Response& response);
  void refresh(const httplib::Request& request, httplib::Response& response);
  void signUp(const httplib::Request& request, httplib::Response& response);
  void update(const httplib::Request& request, httplib::Response& response);
  void sendOobCode(const httplib::Request& request, httplib::Response& response);
  void deleteAccountCall(const httplib::Request& request, httplib::Response& response);
  void signInWithIdp(const httplib::Request& request, httplib::Response& response);
  void finishSecondFactorSignIn(const httplib::Request& request, httplib::Response& response);
  void startEnrollment(const httplib::Request& request, httplib::Response& response);
  void finishEnrollment(const httplib::Request& request, httplib::Response& response);
  void withdrawFactor(const httplib::Request& request, httplib::Response& response);
  // Checks a code against a key for the account, counting wrong ones; false
  // with the refusal answered.
  bool codeHolds(Account& account, const std::string& secret, const std::string& code, httplib::Response& response);
  // The answer of a finished second-factor call: new tokens only.
  void secondFactorTokens(httplib::Response& response, const Account& account, const SignedIn& signedIn);
  // The answer of a sign-in with fresh tokens.
  void signedIn(httplib::Response& response, const Account& account, const std::string& provider);
  // The account of a valid ID token, or none with the refusal answered.
  Account* userOf(const std::string& idToken, httplib::Response& response, SignedIn* signedIn = nullptr);
  // Refuses a sensitive change whose sign-in is older than the recent-login
  // window; under the lock.
  bool signedInTooLongAgo(const SignedIn& made, httplib::Response& response) const;
  // Under the lock.
  [[nodiscard]] std::int64_t now() const;
  std::string issueIdToken(const Account& account, const SignedIn& signedIn);
  std::string issueRefreshToken(const Account& account, const SignedIn& signedIn);
  Account* accountByUid(const std::string& uid);

  std::string apiKey_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::function<std::int64_t()> now_;
  std::int64_t refreshLifetime_ = 0;
  std::map<std::string, Account> accounts_;  // by uid
  std::map<std::string, RefreshToken> refreshTokens_;
  std::map<std::string, IdToken> idTokens_;
  std::map<std::string, PendingSignIn> pendingSignIns_;
  std::map<std::string, EnrollmentSession> enrollments_;
  std::vector<std::string> secondFactorSecrets_;
  std::vector<std::string> passwords_;
  std::vector<Mail> mails_;
  std::map<std::string, int> calls_;
  int failures_ = 0;
  int failureStatus_ = 503;
  std::uint64_t minted_ = 0;
};

}  // namespace pv::testing
