// The identity service's answers: any bytes as a sign-in, refresh and lookup
// answer, a second-factor challenge, a finished second-factor call and a
// started enrolment, an error body and a kept sign-in, and as the payload
// of an ID token (read unverified, claims only). Each reader gives a value
// that keeps its promises or none; the error code is one the mapping knows;
// the failures a challenge's code and an enrolment meet come from their
// tables; a kept sign-in that reads reads back the same once written. The
// whole input is the text; fuzz_support.h's header bytes are not used.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>

#include "cloud/auth/firebase_second_factor_actions.h"
#include "cloud/auth/identity_answers.h"
#include "cloud/auth/kept_sign_in.h"
#include "cloud/auth/second_factor_challenge.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

void checkTokens(const std::optional<pv::IdentityTokens>& tokens, const QString& shown) {
  if (!tokens) return;
  check(!tokens->uid.isEmpty() && !tokens->idToken.isEmpty() && !tokens->refreshToken.isEmpty(),
        "tokens with an empty part", shown);
  check(tokens->expiresInSeconds > 0, "tokens without a lifetime", shown);
}

void checkError(const QByteArray& bytes, const QString& shown) {
  static const QSet<QString> codes = {
      "invalid-credential", "wrong-password",  "user-not-found",   "invalid-email",
      "missing-password",   "email-already-in-use", "weak-password", "password-does-not-meet-requirements",
      "too-many-requests",  "operation-not-allowed", "requires-recent-login", "user-disabled",
      "user-token-expired", "invalid-user-token", "internal-error", "invalid-api-key", "user-mismatch",
      "credential-already-in-use", "invalid-multi-factor-session", "missing-multi-factor-session",
      "second-factor-session-expired", "invalid-verification-code", "missing-multi-factor-info",
      "multi-factor-info-not-found", "second-factor-already-in-use", "maximum-second-factor-count-exceeded",
      "unsupported-first-factor", "unverified-email", "unknown"};
  const pv::IdentityServiceError error = pv::identityErrorOf(400, bytes);
  check(codes.contains(error.code()), "an error code outside the mapping", shown);
  if (!pv::identityErrorName(bytes)) check(error.code() == QStringLiteral("unknown"), "a code without a name", shown);
}

void checkFactors(const QList<pv::IdentityFactor>& factors, const QString& shown) {
  for (const pv::IdentityFactor& factor : factors) {
    check(!factor.enrollmentId.isEmpty(), "a factor without an id", shown);
    check(factor.enrolledAt.isNull() || (factor.enrolledAt.isValid() && factor.enrolledAt.timeSpec() == Qt::UTC),
          "a factor time that does not read", shown);
  }
}

// The classification of a refused code and the enrolment guard, for a code
// and message taken from the bytes.
void checkFailureTables(const QByteArray& bytes, const QString& shown) {
  const qsizetype cut = bytes.indexOf('\n');
  const QString code = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
  const std::string message = cut < 0 ? std::string() : bytes.mid(cut + 1).toStdString();
  const pv::IdentityProviderError error(code, message);
  if (const std::optional<pv::SecondFactorResult> result = pv::secondFactorCodeResult(error)) {
    check(result->answer != pv::SecondFactorAnswer::signedIn && result->answer != pv::SecondFactorAnswer::failed,
          "a refused code that signed in or failed", shown);
    check(!result->offerStartOver || code == QStringLiteral("resolve-signin-failed"), "a start-over without cause", shown);
  }
  try {
    std::rethrow_exception(pv::guardedEnrollmentFailure(std::make_exception_ptr(error)));
  } catch (const pv::SecondFactorEnrollmentException& guarded) {
    check(guarded.code() == code, "an enrolment failure with another code", shown);
    check(guarded.failure() == pv::failureForFirebaseCode(code), "an enrolment failure outside the table", shown);
  } catch (...) {
    check(false, "a provider error that the enrolment guard let through", shown);
  }
}

void checkClaims(const QString& token, const QString& shown) {
  const std::optional<pv::IdTokenClaims> claims = pv::readIdTokenClaims(token);
  if (!claims) return;
  check(!claims->uid.isEmpty(), "claims without a user", shown);
  check(!claims->expiresAt || *claims->expiresAt > 0, "an expiry that is not positive", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    checkTokens(pv::readSignInAnswer(bytes), shown);
    checkTokens(pv::readRefreshAnswer(bytes), shown);
    if (const std::optional<pv::IdentityUser> user = pv::readLookupAnswer(bytes)) {
      check(!user->uid.isEmpty(), "a user without a uid", shown);
      check(QSet<QString>(user->providerIds.begin(), user->providerIds.end()).size() == user->providerIds.size(),
            "a provider twice", shown);
      check(!user->providerIds.contains(QString()), "an empty provider", shown);
    }
    if (const std::optional<pv::IdentityUser> user = pv::readLookupAnswer(bytes)) checkFactors(user->factors, shown);
    if (const std::optional<pv::PendingSecondFactor> pending = pv::readPendingSecondFactor(bytes)) {
      check(!pending->pendingCredential.isEmpty(), "a challenge without a credential", shown);
      checkFactors(pending->factors, shown);
      for (const pv::SecondFactorHint& hint : pv::secondFactorHints(pending->factors, false)) {
        check(!hint.uid.isEmpty(), "a hint without a factor", shown);
      }
    }
    checkTokens(pv::readSecondFactorTokens(bytes, 1700000000), shown);
    if (const std::optional<pv::TotpSecret> secret = pv::readTotpSecret(bytes)) {
      check(secret->secretKey && !secret->secretKey->empty() && secret->session && !secret->session->empty(),
            "a secret without its key or session", shown);
      check(secret->codeLength > 0 && secret->periodSeconds > 0, "a secret without a code form", shown);
      const pv::SecretBytes url = pv::totpProvisioningUrl(*secret, QStringLiteral("a&b=c@example.com"),
                                                          QStringLiteral("Pennyvane"));
      const QByteArray text(url.view().data(), url.view().size());
      check(text.startsWith("otpauth://totp/Pennyvane:") && text.count('?') == 1 && !text.contains(' '),
            "a provisioning address with another shape", shown);
      check(text.count('&') == 4, "an address that took a parameter from the answer", shown);
      const pv::SecretBytes grouped = pv::groupedSetupKey(secret->secretKey->view());
      check(grouped.size() == secret->secretKey->size() + (secret->secretKey->size() - 1) / 4,
            "a setup key in other groups", shown);
    }
    checkFailureTables(bytes, shown);
    checkError(bytes, shown);
    // The bytes as a whole token, and as its payload.
    checkClaims(QString::fromUtf8(bytes), shown);
    const QString payload =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    checkClaims(QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + payload + QStringLiteral(".c2ln"), shown);
    if (const std::optional<pv::KeptSignIn> kept = pv::readKeptSignIn(QString::fromUtf8(bytes))) {
      check(pv::readKeptSignIn(pv::keptSignInText(*kept)) == kept, "a kept sign-in that does not read back", shown);
    }
  });
  return 0;
}
