#include <gtest/gtest.h>

#include "cloud/auth/identity_answers.h"
#include "cloud/auth/kept_sign_in.h"

namespace pv {
namespace {

QByteArray errorBody(const char* message) {
  return QByteArray(R"({"error":{"code":400,"message":")") + message + R"(","status":"INVALID_ARGUMENT"}})";
}

QString jwt(const QByteArray& payload) {
  const auto part = [](const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  return part(R"({"alg":"RS256"})") + QLatin1Char('.') + part(payload) + QStringLiteral(".c2ln");
}

TEST(IdentityErrors, TheServiceNamesMapToTheCodes) {
  const std::pair<const char*, const char*> table[] = {
      {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
      {"INVALID_PASSWORD", "wrong-password"},
      {"EMAIL_NOT_FOUND", "user-not-found"},
      {"INVALID_EMAIL", "invalid-email"},
      {"MISSING_PASSWORD", "missing-password"},
      {"EMAIL_EXISTS", "email-already-in-use"},
      {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password"},
      {"PASSWORD_DOES_NOT_MEET_REQUIREMENTS : Missing password requirements", "password-does-not-meet-requirements"},
      {"TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled", "too-many-requests"},
      {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
      {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login"},
      {"USER_MISMATCH", "user-mismatch"},
      {"FEDERATED_USER_ID_ALREADY_LINKED", "credential-already-in-use"},
      {"USER_DISABLED", "user-disabled"},
      {"USER_NOT_FOUND", "user-not-found"},
      {"TOKEN_EXPIRED", "user-token-expired"},
      {"INVALID_REFRESH_TOKEN", "user-token-expired"},
      {"INVALID_ID_TOKEN", "invalid-user-token"},
      {"MISSING_REFRESH_TOKEN", "internal-error"},
      {"INVALID_GRANT_TYPE", "internal-error"},
      {"API key not valid. Please pass a valid API key.", "unknown"},
      {"SOMETHING_NEW", "unknown"},
  };
  for (const auto& [message, code] : table) {
    SCOPED_TRACE(message);
    EXPECT_EQ(identityErrorOf(400, errorBody(message)).code(), QString::fromLatin1(code));
  }
}

TEST(IdentityErrors, BodiesThatAreNotErrorsGiveUnknown) {
  const QByteArray keyRefused =
      R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","details":[{"reason":"API_KEY_INVALID"}]}})";
  EXPECT_EQ(identityErrorOf(400, keyRefused).code(), QStringLiteral("invalid-api-key"));
  for (const QByteArray& body : {QByteArray("<html>503</html>"), QByteArray(), QByteArray("[]"),
                                QByteArray(R"({"error":"USER_DISABLED"})"), QByteArray(R"({"error":{"message":7}})"),
                                QByteArray(R"({"error":{"message":" : "}})")}) {
    SCOPED_TRACE(body.toStdString());
    const IdentityServiceError error = identityErrorOf(503, body);
    EXPECT_EQ(error.code(), QStringLiteral("unknown"));
    EXPECT_STREQ(error.what(), "identity service: unknown (HTTP 503)");
  }
}

TEST(IdentityErrors, OnlyTheTokenRefusalsEndASession) {
  for (const char* code : {"user-token-expired", "user-disabled", "user-not-found"}) {
    EXPECT_TRUE(isSessionRefusal(QString::fromLatin1(code))) << code;
  }
  for (const char* code : {"invalid-credential", "unknown", "too-many-requests", "invalid-api-key", "internal-error"}) {
    EXPECT_FALSE(isSessionRefusal(QString::fromLatin1(code))) << code;
  }
}

TEST(IdentityAnswers, TokensNeedEveryPartAndAPositiveLifetime) {
  const std::optional<IdentityTokens> signedIn = readSignInAnswer(
      R"({"localId":"u1","email":"ada@example.com","idToken":"i","refreshToken":"r","expiresIn":"3600"})");
  ASSERT_TRUE(signedIn.has_value());
  EXPECT_EQ(signedIn->uid, QStringLiteral("u1"));
  EXPECT_EQ(signedIn->expiresInSeconds, 3600);
  const std::optional<IdentityTokens> refreshed =
      readRefreshAnswer(R"({"user_id":"u1","id_token":"i","refresh_token":"r","expires_in":3600})");
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_TRUE(needsConfirmation(R"({"email":"ada@example.com","needConfirmation":true})"));
  EXPECT_FALSE(needsConfirmation(R"({"localId":"u1","needConfirmation":"true"})"));
  EXPECT_FALSE(refreshed->email.has_value());
  for (const QByteArray& body :
       {QByteArray(R"({"localId":"u1","idToken":"i","refreshToken":"r"})"),
        QByteArray(R"({"localId":"u1","idToken":"i","refreshToken":"r","expiresIn":"0"})"),
        QByteArray(R"({"localId":"u1","idToken":"i","refreshToken":"r","expiresIn":"soon"})"),
        QByteArray(R"({"localId":"","idToken":"i","refreshToken":"r","expiresIn":"60"})"),
        QByteArray(R"({"localId":"u1","idToken":7,"refreshToken":"r","expiresIn":"60"})"), QByteArray("not json")}) {
    EXPECT_FALSE(readSignInAnswer(body).has_value()) << body.toStdString();
  }
}

TEST(IdentityAnswers, LookupGivesOneUserWithItsProvidersOnce) {
  const std::optional<IdentityUser> user = readLookupAnswer(
      R"({"users":[{"localId":"u1","email":"ada@example.com","emailVerified":true,"providerUserInfo":[
         {"providerId":"password"},{"providerId":"google.com"},{"providerId":"password"},{"providerId":""},7]}]})");
  ASSERT_TRUE(user.has_value());
  EXPECT_TRUE(user->emailVerified);
  EXPECT_EQ(user->providerIds, (QStringList{QStringLiteral("password"), QStringLiteral("google.com")}));
  for (const QByteArray& body : {QByteArray(R"({"users":[]})"), QByteArray(R"({"users":[{"localId":"a"},{"localId":"b"}]})"),
                                QByteArray(R"({"users":[{"email":"x"}]})"), QByteArray(R"({"users":{}})")}) {
    EXPECT_FALSE(readLookupAnswer(body).has_value()) << body.toStdString();
  }
}

TEST(IdentityAnswers, IdTokenClaimsAreReadFromThePayload) {
  const std::optional<IdTokenClaims> claims =
      readIdTokenClaims(jwt(R"({"user_id":"u1","sub":"u1","email":"ada@example.com","email_verified":true,"exp":1700000000})"));
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->uid, QStringLiteral("u1"));
  EXPECT_TRUE(claims->emailVerified);
  EXPECT_EQ(claims->expiresAt, 1700000000);
  EXPECT_FALSE(claims->signInProvider.has_value());
  EXPECT_EQ(readIdTokenClaims(jwt(R"({"sub":"u1","firebase":{"sign_in_provider":"google.com"}})"))->signInProvider,
            QStringLiteral("google.com"));
  EXPECT_EQ(readIdTokenClaims(jwt(R"({"sub":"u2"})"))->uid, QStringLiteral("u2"));
  for (const QString& token : {QStringLiteral("a.b"), QStringLiteral("a.b.c.d"), QStringLiteral("x.!!!.y"),
                               jwt("[1]"), jwt(R"({"email":"x"})"), QString()}) {
    EXPECT_FALSE(readIdTokenClaims(token).has_value()) << token.toStdString();
  }
}

TEST(KeptSignIn, RoundTripsAndRefusesOtherShapes) {
  const KeptSignIn kept{QStringLiteral("u1"), QStringLiteral("ada@example.com"), true,
                        {QStringLiteral("password")}, QStringLiteral("refresh")};
  EXPECT_EQ(readKeptSignIn(keptSignInText(kept)), kept);
  KeptSignIn noMail = kept;
  noMail.email.reset();
  EXPECT_EQ(readKeptSignIn(keptSignInText(noMail)), noMail);
  for (const char* text : {R"({"v":2,"uid":"u1","refreshToken":"r"})", R"({"v":1,"uid":"","refreshToken":"r"})",
                           R"({"v":1,"uid":"u1"})", "u1", ""}) {
    EXPECT_FALSE(readKeptSignIn(QString::fromLatin1(text)).has_value()) << text;
  }
}

}  // namespace
}  // namespace pv
