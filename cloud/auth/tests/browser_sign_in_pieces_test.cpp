#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

#include <deque>
#include <mutex>

#include "cloud/auth/desktop/browser_callback.h"
#include "cloud/auth/desktop/google_authorization_url.h"
#include "cloud/auth/desktop/google_code_exchange.h"
#include "cloud/auth/desktop/google_email_claim.h"
#include "cloud/auth/desktop/pkce.h"
#include "core/uid.h"

namespace pv {
namespace {

// Gives the queued bytes, then zeros.
class ScriptedRandom final : public SecureRandom {
 public:
  explicit ScriptedRandom(std::deque<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  void fill(std::span<unsigned char> out) const override {
    for (unsigned char& byte : out) {
      byte = bytes_.empty() ? 0 : bytes_.front();
      if (!bytes_.empty()) bytes_.pop_front();
    }
  }

 private:
  mutable std::deque<unsigned char> bytes_;
};

TEST(Pkce, VerifierDropsBytesFrom198AndTakesTheRestModulo66) {
  // 197 is the last byte taken ('~' at 65), 198 and 255 are dropped, 66
  // wraps to 'A'; the zeros after the script fill the rest with 'A'.
  const QString verifier = newVerifier(ScriptedRandom({0, 25, 26, 52, 62, 63, 64, 65, 198, 255, 66, 197, 131}));
  ASSERT_EQ(verifier.size(), 64);
  EXPECT_EQ(verifier.left(11), QStringLiteral("AZa0-._~A~~"));
  EXPECT_EQ(verifier.mid(11), QString(53, QLatin1Char('A')));
}

TEST(Pkce, RandomTextsKeepTheirAlphabetsAndLengths) {
  const SodiumSecureRandom random;
  const QRegularExpression verifierForm(QStringLiteral("^[A-Za-z0-9._~-]{64}$"));
  const QRegularExpression stateForm(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
  QSet<QString> states;
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(verifierForm.match(newVerifier(random)).hasMatch());
    const QString state = newState(random);
    EXPECT_TRUE(stateForm.match(state).hasMatch()) << state.toStdString();
    states.insert(state);
  }
  EXPECT_EQ(states.size(), 200);
  EXPECT_EQ(newState(ScriptedRandom({0xfb, 0xff})), QStringLiteral("-_8AAAAAAAAAAAAAAAAAAA"));
}

TEST(Pkce, ChallengeIsUnpaddedBase64UrlOfSha256) {
  const struct {
    const char* verifier;
    const char* challenge;
  } cases[] = {
      // RFC 7636, appendix B.
      {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
      {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"},
  };
  for (const auto& c : cases) {
    const QString challenge = s256Challenge(QString::fromLatin1(c.verifier));
    EXPECT_EQ(challenge, QString::fromLatin1(c.challenge)) << c.verifier;
    EXPECT_EQ(challenge.size(), 43);
  }
}

TEST(GoogleAuthorizationAddress, CarriesTheParametersInOrder) {
  const GoogleAuthorizationClient client{QStringLiteral("123-abc.apps.example"), QStringLiteral("accounts.example")};
  const QString redirect = QStringLiteral("http://127.0.0.1:54321/oauth2/google");
  const QUrl url = googleAuthorizationUrl(client, QStringLiteral("CHAL-_"), QStringLiteral("ada+1@example.com"),
                                          redirect, QStringLiteral("st_-ate"));
  EXPECT_EQ(url.toString(QUrl::RemoveQuery), QStringLiteral("https://accounts.example/o/oauth2/v2/auth"));
  EXPECT_EQ(url.query(QUrl::FullyEncoded),
            QStringLiteral("response_type=code&client_id=123-abc.apps.example"
                           "&redirect_uri=http%3A%2F%2F127.0.0.1%3A54321%2Foauth2%2Fgoogle&scope=openid%20email"
                           "&code_challenge=CHAL-_&code_challenge_method=S256&state=st_-ate&prompt=select_account"
                           "&login_hint=ada%2B1%40example.com"));
  const QUrlQuery read(url);
  EXPECT_EQ(read.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirect);
  EXPECT_EQ(read.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded), QStringLiteral("ada+1@example.com"));

  for (const std::optional<QString>& hint : {std::optional<QString>(), std::optional<QString>(QString())}) {
    const QUrlQuery without(googleAuthorizationUrl(client, QStringLiteral("c"), hint, redirect, QStringLiteral("s")));
    EXPECT_FALSE(without.hasQueryItem(QStringLiteral("login_hint")));
    EXPECT_EQ(without.queryItems().size(), 8);
  }
}

const QString kState = QStringLiteral("abcdefghijklmnopqrstuv");
constexpr int kPort = 49152;

QString verdict(const CallbackResult& result) {
  if (const auto* code = std::get_if<CallbackCode>(&result)) return QStringLiteral("code ") + code->code;
  if (std::holds_alternative<CallbackDenied>(result)) return QStringLiteral("denied");
  return std::get<CallbackRejected>(result).reason;
}

TEST(BrowserCallback, ChecksHostPortPathStateThenErrorAndCode) {
  const struct {
    const char* uri;
    const char* verdict;
  } cases[] = {
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuv&code=4%2F0Ab-x", "code 4/0Ab-x"},
      {"http://127.0.0.1:49152/oauth2/google?code=c&state=abcdefghijklmnopqrstuv&scope=email", "code c"},
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuv&error=access_denied", "denied"},
      // An error wins over a code.
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuv&error=x&code=c", "denied"},
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuv&error=&code=c", "code c"},
      {"http://localhost:49152/oauth2/google?state=abcdefghijklmnopqrstuv&code=c", "wrong host"},
      {"http://127.0.0.2:49152/oauth2/google?state=abcdefghijklmnopqrstuv&code=c", "wrong host"},
      {"http://[::1]:49152/oauth2/google?state=abcdefghijklmnopqrstuv&code=c", "wrong host"},
      {"", "wrong host"},
      {"http://127.0.0.1:49153/oauth2/google?state=abcdefghijklmnopqrstuv&code=c", "wrong port"},
      {"http://127.0.0.1/oauth2/google?state=abcdefghijklmnopqrstuv&code=c", "wrong port"},
      {"http://127.0.0.1:49152/favicon.ico", "wrong path"},
      {"http://127.0.0.1:49152/oauth2/google/?state=abcdefghijklmnopqrstuv&code=c", "wrong path"},
      {"http://127.0.0.1:49152/oauth2/google?code=c", "missing state"},
      {"http://127.0.0.1:49152/oauth2/google?state=&code=c", "missing state"},
      // The last character differs; a prefix; the expected one and more.
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuw&code=c", "state mismatch"},
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstu&code=c", "state mismatch"},
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuvw&code=c", "state mismatch"},
      {"http://127.0.0.1:49152/oauth2/google?state=ABCDEFGHIJKLMNOPQRSTUV&error=x", "state mismatch"},
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuv", "missing code"},
      {"http://127.0.0.1:49152/oauth2/google?state=abcdefghijklmnopqrstuv&code=", "missing code"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(parseCallback(QUrl(QString::fromLatin1(c.uri)), kPort, kState)), QString::fromLatin1(c.verdict))
        << c.uri;
  }
}

TEST(BrowserCallback, ReadsTheRequestLineAndHostOfARawHead) {
  const QByteArray target = "/oauth2/google?state=abcdefghijklmnopqrstuv&code=c";
  const struct {
    QByteArray head;
    const char* verdict;
  } cases[] = {
      {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:49152\r\nAccept: */*", "code c"},
      {"GET " + target + " HTTP/1.1\r\nhOST:   127.0.0.1:49152  \r\n", "code c"},
      {"GET http://127.0.0.1:49152" + target + " HTTP/1.1\r\nHost: elsewhere", "code c"},
      {"POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:49152", "not a GET"},
      {"get " + target + " HTTP/1.1\r\nHost: 127.0.0.1:49152", "not a GET"},
      {"GET " + target + " HTTP/2\r\nHost: 127.0.0.1:49152", "not a GET"},
      {"GET  " + target + " HTTP/1.1\r\nHost: 127.0.0.1:49152", "not a GET"},
      {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:49152\r\n folded", "not a GET"},
      {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:49152\r\nHost: 127.0.0.1:49152", "not a GET"},
      {"", "not a GET"},
      {"GET " + target + " HTTP/1.1\r\nAccept: */*", "wrong host"},
      {"GET " + target + " HTTP/1.1\r\nHost: localhost:49152", "wrong host"},
      // A Host that would move the path or the query, or name a user.
      {"GET /x HTTP/1.1\r\nHost: 127.0.0.1:49152" + target.left(14), "wrong host"},
      {"GET /x HTTP/1.1\r\nHost: 127.0.0.1:49152?state=abcdefghijklmnopqrstuv&code=c#", "wrong host"},
      {"GET " + target + " HTTP/1.1\r\nHost: evil@127.0.0.1:49152", "wrong host"},
      {"GET * HTTP/1.1\r\nHost: 127.0.0.1:49152", "wrong host"},
      {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1", "wrong port"},
      {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray(kMaxRequestHeadBytes, '1'), "not a GET"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(callbackOfRequest(c.head, kPort, kState)), QString::fromLatin1(c.verdict)) << c.head.left(120).toStdString();
  }
}

TEST(BrowserCallback, ConstantTimeComparisonNeedsEveryUnitAndTheLength) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"", "", true},        {"state", "state", true}, {"state", "statf", false}, {"state", "stat", false},
               {"stat", "state", false}, {"", "s", false},        {"State", "state", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(sameTextInConstantTime(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same) << c.a << " " << c.b;
  }
  EXPECT_FALSE(sameTextInConstantTime(QStringLiteral("a\u0100"), QStringLiteral("a\u0000")));
}

QString failureOfAnswer(int status, const QByteArray& body) {
  try {
    (void)readExchangeAnswer(status, body);
  } catch (const GoogleSignInException& error) {
    EXPECT_EQ(error.failure(), GoogleSignInFailure::exchange);
    return error.error().value_or(QStringLiteral("<none>"));
  }
  return QStringLiteral("<tokens>");
}

TEST(ExchangeAnswer, TokensOnlyFromA200WithAnIdToken) {
  const DesktopGoogleTokens both = readExchangeAnswer(200, R"({"idToken":"id.t.k","accessToken":"ya29"})");
  EXPECT_EQ(both.idToken, QStringLiteral("id.t.k"));
  EXPECT_EQ(both.accessToken, QStringLiteral("ya29"));
  for (const QByteArray& body : {QByteArray(R"({"idToken":"i"})"), QByteArray(R"({"idToken":"i","accessToken":""})"),
                                 QByteArray(R"({"idToken":"i","accessToken":7})")}) {
    EXPECT_EQ(readExchangeAnswer(200, body).accessToken, std::nullopt) << body.toStdString();
  }

  const struct {
    int status;
    QByteArray body;
    const char* error;
  } cases[] = {
      {200, R"({"idToken":"","error":"empty_token"})", "empty_token"},
      {200, R"({"idToken":""})", "unknown"},
      {200, R"({"idToken":42})", "unknown"},
      {200, "not json", "unknown"},
      {200, R"(["idToken"])", "unknown"},
      {201, R"({"idToken":"i"})", "unknown"},
      {400, R"({"error":"invalid_grant"})", "invalid_grant"},
      {500, R"({"error":"a_0_b"})", "a_0_b"},
      {400, R"({"error":"x"})", "x"},
      {400, QByteArray(R"({"error":")") + QByteArray(64, 'z') + R"("})", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"},
      {400, QByteArray(R"({"error":")") + QByteArray(65, 'z') + R"("})", "unknown"},
      {400, R"({"error":"Invalid_grant"})", "unknown"},
      {400, R"({"error":"invalid grant"})", "unknown"},
      {400, R"({"error":"invalid-grant"})", "unknown"},
      {400, R"({"error":"invalid_grant\n"})", "unknown"},
      {400, R"({"error":""})", "unknown"},
      {400, R"({"error":{"code":"invalid_grant"}})", "unknown"},
      {400, "", "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOfAnswer(c.status, c.body), QString::fromLatin1(c.error)) << c.status << " " << c.body.toStdString();
  }
}

QString tokenWithPayload(const QByteArray& json) {
  return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
         QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".c2ln");
}

TEST(GoogleEmailClaim, ReadsANonEmptyEmailFromThreeParts) {
  EXPECT_EQ(googleEmailClaimOf(tokenWithPayload(R"({"email":"ada@example.com","sub":"1"})")),
            QStringLiteral("ada@example.com"));
  // Padding may be there or not; UTF-8 is read as such.
  EXPECT_EQ(googleEmailClaimOf(QStringLiteral("h.") +
                               QString::fromLatin1(QByteArray(R"({"email":"zoë@example.com"})").toBase64(QByteArray::Base64UrlEncoding)) +
                               QStringLiteral(".s")),
            QStringLiteral("zoë@example.com"));
  const QString payload = tokenWithPayload(R"({"email":"a@b"})").section(QLatin1Char('.'), 1, 1);
  const QString cases[] = {
      tokenWithPayload(R"({"sub":"1"})"),
      tokenWithPayload(R"({"email":""})"),
      tokenWithPayload(R"({"email":7})"),
      tokenWithPayload(R"(["email"])"),
      tokenWithPayload("not json"),
      tokenWithPayload("{\"email\":\"\xff\"}"),
      QStringLiteral("h.") + payload,
      QStringLiteral("h.") + payload + QStringLiteral(".s.x"),
      QStringLiteral("h.%%%.s"),
      QStringLiteral("h.") + payload + QStringLiteral("é.s"),
      QString(),
  };
  for (const QString& token : cases) EXPECT_EQ(googleEmailClaimOf(token), std::nullopt) << token.toStdString();
}

}  // namespace
}  // namespace pv
