// The identity service's REST answers read into values: the sign-in, token
// refresh and account lookup answers, its error bodies, and the claims of an
// ID token. ID tokens are read unverified, for their claims only: the
// service checks its own tokens wherever they are presented. Every reader
// takes any bytes and gives none for an answer it cannot use; none throws.
// Values that hold tokens have no text form.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/state/sign_in_failure.h"
#include "core/crypto/secret_bytes.h"

namespace pv {

// The error names of the service ("INVALID_LOGIN_CREDENTIALS", ...) as the
// codes the sign-in code relies on ("invalid-credential", ...); a name it
// does not know gives "unknown".
[[nodiscard]] QString identityErrorCode(const QString& serviceName);
// The error name of an error body ({"error": {"message": "NAME : detail"}}),
// or none for a body that is not one.
[[nodiscard]] std::optional<QString> identityErrorName(const QByteArray& body);
// The codes that mean the user's token is refused for good: the service has
// disabled or deleted the account, or the token expired or was revoked.
[[nodiscard]] bool isSessionRefusal(const QString& code);

// An answer of the identity service that refused the call, by its code;
// "unknown" for an answer that is not one of its error bodies. The text
// names the code and the status only.
class IdentityServiceError : public IdentityProviderError {
 public:
  IdentityServiceError(QString code, int status)
      : IdentityProviderError(code, "identity service: " + code.toStdString() + " (HTTP " + std::to_string(status) + ")"),
        status_(status) {}
  [[nodiscard]] int status() const noexcept { return status_; }

 private:
  int status_;
};

// The error of a refused call from its status and body.
[[nodiscard]] IdentityServiceError identityErrorOf(int status, const QByteArray& body);

// A new ID token with its refresh token, from a sign-in or a refresh.
struct IdentityTokens {
  QString uid;
  std::optional<QString> email;
  QString idToken;
  QString refreshToken;
  qint64 expiresInSeconds = 0;
};

// accounts:signInWithPassword: localId, email, idToken, refreshToken,
// expiresIn (seconds as text).
[[nodiscard]] std::optional<IdentityTokens> readSignInAnswer(const QByteArray& body);
// accounts:signInWithIdp answers a credential whose address belongs to an
// account with another sign-in method with "needConfirmation": true.
[[nodiscard]] bool needsConfirmation(const QByteArray& body);
// The token service's refresh: user_id, id_token, refresh_token, expires_in.
[[nodiscard]] std::optional<IdentityTokens> readRefreshAnswer(const QByteArray& body);

// One enrolled second factor (an entry of "mfaInfo").
struct IdentityFactor {
  QString enrollmentId;
  QString displayName;  // "" when none
  // The enrolment time rounded to whole milliseconds; null when the entry
  // has none that reads.
  QDateTime enrolledAt;
  bool phone = false;
  friend bool operator==(const IdentityFactor&, const IdentityFactor&) = default;
};

// The account as accounts:lookup gives it.
struct IdentityUser {
  QString uid;
  std::optional<QString> email;
  bool emailVerified = false;
  QStringList providerIds;  // in their order, without repeats
  QList<IdentityFactor> factors;  // in the service's order; unreadable entries left out
};
[[nodiscard]] std::optional<IdentityUser> readLookupAnswer(const QByteArray& body);

// A sign-in that needs a second factor: the pending credential that the
// finishing call presents, and the account's factors. No text form.
struct PendingSecondFactor {
  QString pendingCredential;
  QList<IdentityFactor> factors;
};
// A sign-in answer with "mfaPendingCredential" (and "mfaInfo").
[[nodiscard]] std::optional<PendingSecondFactor> readPendingSecondFactor(const QByteArray& body);
// The answer of a finished second-factor sign-in, enrolment or withdrawal:
// idToken and refreshToken only; the user and the lifetime come from the
// ID token's claims, seen at `nowSeconds` (Unix). None for an expired token.
[[nodiscard]] std::optional<IdentityTokens> readSecondFactorTokens(const QByteArray& body, qint64 nowSeconds);

// A started TOTP enrolment ("totpSessionInfo"): the shared secret key
// (base32) and the session that finishes it, in wiped memory.
struct TotpSecret {
  std::shared_ptr<const SecretBytes> secretKey;
  std::shared_ptr<const SecretBytes> session;
  int codeLength = 6;
  int periodSeconds = 30;
  QString hashingAlgorithm = QStringLiteral("SHA1");
  std::optional<QDateTime> deadline;  // "finalizeEnrollmentTime"
};
[[nodiscard]] std::optional<TotpSecret> readTotpSecret(const QByteArray& body);
// The provisioning URL of an authenticator app, in wiped memory:
// otpauth://totp/ISSUER:ACCOUNT?secret=...&issuer=ISSUER&algorithm=...&digits=...&period=...
[[nodiscard]] SecretBytes totpProvisioningUrl(const TotpSecret& secret, const QString& accountName,
                                              const QString& issuer);

struct IdTokenClaims {
  QString uid;
  std::optional<QString> email;
  bool emailVerified = false;
  std::optional<qint64> expiresAt;  // Unix seconds
  // firebase.sign_in_provider: how this token's sign-in was made
  // ("password", "google.com", "anonymous", ...).
  std::optional<QString> signInProvider;
};
// The payload of a JWT (header.payload.signature, base64url), unverified.
[[nodiscard]] std::optional<IdTokenClaims> readIdTokenClaims(const QString& token);

}  // namespace pv
