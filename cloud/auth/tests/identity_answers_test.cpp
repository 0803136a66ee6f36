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
      {"INVALID_MFA_PENDING_CREDENTIAL", "invalid-multi-factor-session"},
      {"MISSING_MFA_PENDING_CREDENTIAL", "missing-multi-factor-session"},
      {"INVALID_SESSION_INFO", "invalid-multi-factor-session"},
      {"SESSION_EXPIRED", "second-factor-session-expired"},
      {"INVALID_CODE", "invalid-verification-code"},
      {"MISSING_MFA_ENROLLMENT_ID", "missing-multi-factor-info"},
      {"MFA_ENROLLMENT_NOT_FOUND", "multi-factor-info-not-found"},
      {"SECOND_FACTOR_EXISTS", "second-factor-already-in-use"},
      {"SECOND_FACTOR_LIMIT_EXCEEDED", "maximum-second-factor-count-exceeded"},
      {"UNSUPPORTED_FIRST_FACTOR", "unsupported-first-factor"},
      {"UNVERIFIED_EMAIL : Need to verify email first before enrolling second factors.", "unverified-email"},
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

TEST(IdentityAnswers, FactorsKeepTheServiceOrderAndTheirTimeInWholeMilliseconds) {
  const QByteArray factors = R"([
      {"mfaEnrollmentId":"sms-1","displayName":"Work","phoneInfo":"+15550100","enrolledAt":"2026-03-04T09:00:00Z"},
      {"mfaEnrollmentId":"totp-1","totpInfo":{},"enrolledAt":"2026-03-04T09:00:01.2505Z"},
      {"mfaEnrollmentId":"totp-2","totpInfo":{},"enrolledAt":"2026-03-04T09:00:01.9996Z"},
      {"mfaEnrollmentId":"totp-3","totpInfo":{},"enrolledAt":"yesterday"},
      {"displayName":"no id"}, 7])";
  const std::optional<IdentityUser> user = readLookupAnswer(R"({"users":[{"localId":"u1","mfaInfo":)" + factors + "}]}");
  ASSERT_TRUE(user.has_value());
  const QDateTime nine(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
  EXPECT_EQ(user->factors, (QList<IdentityFactor>{{QStringLiteral("sms-1"), QStringLiteral("Work"), nine, true},
                                                 {QStringLiteral("totp-1"), QString(), nine.addMSecs(1251), false},
                                                 {QStringLiteral("totp-2"), QString(), nine.addMSecs(2000), false},
                                                 {QStringLiteral("totp-3"), QString(), QDateTime(), false}}));

  const std::optional<PendingSecondFactor> pending = readPendingSecondFactor(
      R"({"localId":"u1","mfaPendingCredential":"pending-1","mfaInfo":)" + factors + "}");
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->pendingCredential, QStringLiteral("pending-1"));
  EXPECT_EQ(pending->factors, user->factors);
  EXPECT_EQ(readPendingSecondFactor(R"({"mfaPendingCredential":"pending-1"})")->factors.size(), 0);
  for (const QByteArray& body : {QByteArray(R"({"localId":"u1","idToken":"i"})"),
                                QByteArray(R"({"mfaPendingCredential":""})"), QByteArray(R"({"mfaPendingCredential":7})")}) {
    EXPECT_FALSE(readPendingSecondFactor(body).has_value()) << body.toStdString();
  }
}

TEST(IdentityAnswers, SecondFactorTokensTakeTheUserAndLifetimeFromTheIdToken) {
  const QByteArray idToken = jwt(R"({"user_id":"u1","email":"ada@example.com","exp":1700003600})").toLatin1();
  const std::optional<IdentityTokens> tokens =
      readSecondFactorTokens(R"({"idToken":")" + idToken + R"(","refreshToken":"r"})", 1700000000);
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->uid, QStringLiteral("u1"));
  EXPECT_EQ(tokens->email, QStringLiteral("ada@example.com"));
  EXPECT_EQ(tokens->expiresInSeconds, 3600);
  EXPECT_FALSE(readSecondFactorTokens(R"({"idToken":")" + idToken + R"(","refreshToken":"r"})", 1700003600))
      << "an expired token";
  const QByteArray timeless = jwt(R"({"user_id":"u1"})").toLatin1();
  for (const QByteArray& body : {QByteArray(R"({"idToken":")" + timeless + R"(","refreshToken":"r"})"),
                                QByteArray(R"({"idToken":")" + idToken + R"("})"),
                                QByteArray(R"({"idToken":"not a token","refreshToken":"r"})")}) {
    EXPECT_FALSE(readSecondFactorTokens(body, 1700000000).has_value()) << body.toStdString();
  }
}

TEST(IdentityAnswers, ATotpSecretNeedsABase32KeyAndASession) {
  const std::optional<TotpSecret> secret = readTotpSecret(
      R"({"totpSessionInfo":{"sharedSecretKey":"JBSWY3DPEHPK3PXP","verificationCodeLength":8,"hashingAlgorithm":"SHA256",
          "periodSec":60,"sessionInfo":"session-1","finalizeEnrollmentTime":"2026-03-04T09:10:00.000000Z"}})");
  ASSERT_TRUE(secret.has_value());
  EXPECT_TRUE(secret->secretKey->equals("JBSWY3DPEHPK3PXP"));
  EXPECT_TRUE(secret->session->equals("session-1"));
  EXPECT_EQ(secret->codeLength, 8);
  EXPECT_EQ(secret->periodSeconds, 60);
  EXPECT_EQ(secret->hashingAlgorithm, QStringLiteral("SHA256"));
  EXPECT_EQ(secret->deadline, QDateTime(QDate(2026, 3, 4), QTime(9, 10), Qt::UTC));
  const std::optional<TotpSecret> plain =
      readTotpSecret(R"({"totpSessionInfo":{"sharedSecretKey":"JBSW","sessionInfo":"s","hashingAlgorithm":"x&y=1"}})");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->codeLength, 6);
  EXPECT_EQ(plain->periodSeconds, 30);
  EXPECT_EQ(plain->hashingAlgorithm, QStringLiteral("SHA1")) << "nothing but a plain name reaches the address";
  EXPECT_FALSE(plain->deadline.has_value());
  for (const QByteArray& body : {QByteArray(R"({"totpSessionInfo":{"sharedSecretKey":"JBSW"}})"),
                                QByteArray(R"({"totpSessionInfo":{"sharedSecretKey":"jbsw&x=1","sessionInfo":"s"}})"),
                                QByteArray(R"({"totpSessionInfo":{"sharedSecretKey":"","sessionInfo":"s"}})"),
                                QByteArray(R"({"sharedSecretKey":"JBSW","sessionInfo":"s"})")}) {
    EXPECT_FALSE(readTotpSecret(body).has_value()) << body.toStdString();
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
