// The identity service's answers: any bytes as a sign-in, refresh and lookup
// answer, an error body and a kept sign-in, and as the payload of an ID
// token (read unverified, claims only). Each reader gives a value that
// keeps its promises or none; the error code is one the mapping knows; a
// kept sign-in that reads reads back the same once written. The whole input
// is the text; fuzz_support.h's header bytes are not used.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>

#include "cloud/auth/identity_answers.h"
#include "cloud/auth/kept_sign_in.h"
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
      "credential-already-in-use", "unknown"};
  const pv::IdentityServiceError error = pv::identityErrorOf(400, bytes);
  check(codes.contains(error.code()), "an error code outside the mapping", shown);
  if (!pv::identityErrorName(bytes)) check(error.code() == QStringLiteral("unknown"), "a code without a name", shown);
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
