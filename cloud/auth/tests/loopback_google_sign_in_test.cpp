#include <gtest/gtest.h>

#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "cloud/auth/desktop/built_google_desktop_flow.h"
#include "cloud/auth/desktop/google_code_exchange.h"
#include "cloud/auth/desktop/loopback_google_sign_in.h"
#include "cloud/auth/desktop/pkce.h"
#include "cloud/auth/tests/loopback_http_client.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/future_watch.h"
#include "core/testing/fake_clock.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testing::FakeCloudFunctions;
using testsupport::callbackRequest;
using testsupport::sendRaw;
using testsupport::spinUntil;
using F = GoogleSignInFailure;

const std::string kExchange = kExchangeFunctionPath;
const std::string kIdToken = "eyJhbGciOiJSUzI1NiJ9.eyJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSJ9.c2lnbmF0dXJl";
const std::string kAccessToken = "ya29.secret-access";

std::string tokensBody() { return R"({"idToken":")" + kIdToken + R"(","accessToken":")" + kAccessToken + R"("})"; }

class BrowserSignIn : public ::testing::Test {
 protected:
  BrowserSignIn() {
    testsupport::ensureApplication();
    functions.script(kExchange, {{200, tokensBody()}});
    flow = std::make_shared<LoopbackGoogleDesktopSignIn>(
        GoogleDesktopFlowSettings{{QStringLiteral("desktop-client"), QStringLiteral("accounts.example")},
                                  functions.url(kExchange)},
        [this](const QString& url) {
          opened.push_back(url);
          if (openerThrows) throw std::runtime_error("no opener");
          return QtFuture::makeReadyFuture(opens);
        },
        clock);
  }

  std::shared_ptr<GoogleSignInAttempt> begin(const std::optional<QString>& hint = std::nullopt) {
    attempt = flow->begin(hint);
    const QUrlQuery query(QUrl(attempt->authorizationUrl()));
    redirect = QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1();
    challenge = query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    port = static_cast<quint16>(redirect.port());
    return attempt;
  }
  testsupport::RawAnswer callBack(const QByteArray& rest = "&code=4%2Fthe-code") {
    return sendRaw(port, callbackRequest(port, "state=" + state + rest));
  }
  // The failure the attempt ended with; `exchange`'s error beside it.
  std::pair<std::optional<F>, std::optional<QString>> ending() {
    EXPECT_TRUE(spinUntil([&] { return attempt->result().isFinished(); }));
    try {
      (void)attempt->result().result();
    } catch (const GoogleSignInException& error) {
      return {error.failure(), error.error()};
    }
    return {std::nullopt, std::nullopt};
  }
  [[nodiscard]] bool listenerClosed() { return !sendRaw(port, callbackRequest(port, "state=" + state + "&code=x")).connected; }

  FakeCloudFunctions functions;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::vector<QString> opened;
  bool opens = true;
  bool openerThrows = false;
  std::shared_ptr<LoopbackGoogleDesktopSignIn> flow;
  std::shared_ptr<GoogleSignInAttempt> attempt;
  QUrl redirect;
  QByteArray state;
  QString challenge;
  quint16 port = 0;
};

TEST_F(BrowserSignIn, ACallbackIsExchangedForTheTokens) {
  begin(QStringLiteral("ada@example.com"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], attempt->authorizationUrl());
  EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://accounts.example/o/oauth2/v2/auth?response_type=code&client_id=desktop-client&")));
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral("&login_hint=ada%40example.com")));
  ASSERT_TRUE(spinUntil([&] { return attempt->opened().isFinished(); }));
  EXPECT_TRUE(attempt->opened().result());
  EXPECT_EQ(redirect.toString(), QStringLiteral("http://127.0.0.1:%1/oauth2/google").arg(port));
  EXPECT_EQ(state.size(), 22);

  EXPECT_EQ(callBack().status(), 200);
  EXPECT_EQ(ending().first, std::nullopt);
  const DesktopGoogleTokens tokens = attempt->result().result();
  EXPECT_EQ(tokens.idToken.toStdString(), kIdToken);
  EXPECT_EQ(tokens.accessToken, QString::fromStdString(kAccessToken));

  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kExchange);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "POST");
  EXPECT_EQ(calls[0].header("content-type"), "application/json");
  EXPECT_EQ(calls[0].header("authorization"), "");
  const nlohmann::json body = nlohmann::json::parse(calls[0].body);
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(body.at("code"), "4/the-code");
  EXPECT_EQ(body.at("redirectUri"), redirect.toString().toStdString());
  const QString verifier = QString::fromStdString(body.at("codeVerifier").get<std::string>());
  EXPECT_EQ(verifier.size(), 64);
  EXPECT_EQ(s256Challenge(verifier), challenge);
  EXPECT_TRUE(listenerClosed());
  EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(BrowserSignIn, ExchangeRefusalsEndAsExchangeWithAWellFormedError) {
  const struct {
    int status;
    std::string body;
    const char* error;
  } cases[] = {
      {400, R"({"error":"invalid_grant"})", "invalid_grant"},
      {200, R"({"idToken":"","error":"no_id_token"})", "no_id_token"},
      {200, R"({"idToken":""})", "unknown"},
      {500, "<html>oops</html>", "unknown"},
      {403, R"({"error":"Forbidden: code=4/abc"})", "unknown"},
  };
  for (const auto& c : cases) {
    functions.script(kExchange, {{c.status, c.body}});
    begin();
    callBack();
    EXPECT_EQ(ending(), std::make_pair(std::optional<F>(F::exchange), std::optional<QString>(QString::fromLatin1(c.error))))
        << c.body;
    EXPECT_TRUE(listenerClosed());
  }
}

TEST_F(BrowserSignIn, NoAnswerWithin30SecondsOrNoServiceIsANetworkFailure) {
  functions.script(kExchange, {{200, tokensBody(), /*held=*/true}});
  begin();
  callBack();
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kExchange).size() == 1; }));
  clock->advance(29s);
  EXPECT_FALSE(attempt->result().isFinished());
  clock->advance(1s);
  EXPECT_EQ(ending().first, F::network);
  functions.releaseHeld();

  functions.stop();
  begin();
  callBack();
  EXPECT_EQ(ending(), std::make_pair(std::optional<F>(F::network), std::optional<QString>()));
}

TEST_F(BrowserSignIn, ADenialEndsAsDenied) {
  begin();
  EXPECT_EQ(callBack("&error=access_denied").status(), 200);
  EXPECT_EQ(ending().first, F::denied);
  EXPECT_TRUE(functions.calls(kExchange).empty());
  EXPECT_TRUE(listenerClosed());
}

TEST_F(BrowserSignIn, StrayRequestsLeaveTheAttemptWaitingUntil300Seconds) {
  begin();
  EXPECT_EQ(sendRaw(port, callbackRequest(port, "state=" + state + "&code=c", "localhost:" + QByteArray::number(port)))
                .status(),
            400);
  EXPECT_EQ(callBack("&code=").status(), 400);
  EXPECT_EQ(sendRaw(port, callbackRequest(port, "state=forged&code=c")).status(), 400);
  clock->advance(299s);
  EXPECT_FALSE(attempt->result().isFinished());
  clock->advance(1s);
  EXPECT_EQ(ending(), std::make_pair(std::optional<F>(F::timedOut), std::optional<QString>()));
  EXPECT_TRUE(listenerClosed());
  EXPECT_TRUE(functions.calls(kExchange).empty());
}

TEST_F(BrowserSignIn, TheTimeLimitStopsOnceTheCallbackCame) {
  functions.script(kExchange, {{200, tokensBody(), /*held=*/true}});
  begin();
  callBack();
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kExchange).size() == 1; }));
  clock->advance(20s);
  functions.releaseHeld();
  EXPECT_EQ(ending().first, std::nullopt);
  clock->advance(300s);
  EXPECT_TRUE(holdsValue(attempt->result()));
}

TEST_F(BrowserSignIn, CancellingClosesTheListenerAndDropsALateExchange) {
  begin();
  attempt->cancel().waitForFinished();
  EXPECT_EQ(ending().first, F::cancelled);
  EXPECT_TRUE(listenerClosed());
  EXPECT_EQ(clock->pendingTimers(), 0);

  functions.script(kExchange, {{200, tokensBody(), /*held=*/true}});
  begin();
  callBack();
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kExchange).size() == 1; }));
  attempt->cancel().waitForFinished();
  EXPECT_EQ(ending().first, F::cancelled);
  functions.releaseHeld();
  clock->advance(60s);
  // The exchange's late answer changes nothing.
  const QFuture<DesktopGoogleTokens> result = attempt->result();
  spinUntil([] { return false; }, 200);
  EXPECT_EQ(ending().first, F::cancelled);
  EXPECT_EQ(result.resultCount(), 0);
}

TEST_F(BrowserSignIn, ABrowserThatDidNotOpenLeavesTheAttemptWaiting) {
  for (const bool throws : {false, true}) {
    opens = false;
    openerThrows = throws;
    begin();
    ASSERT_TRUE(spinUntil([&] { return attempt->opened().isFinished(); }));
    EXPECT_FALSE(attempt->opened().result());
    EXPECT_FALSE(attempt->result().isFinished());
    EXPECT_EQ(callBack().status(), 200);
    EXPECT_EQ(ending().first, std::nullopt);
  }
}

TEST_F(BrowserSignIn, NoSecretReachesALog) {
  const testing::RecordingMessageHandler recording;
  begin(QStringLiteral("ada@example.com"));
  callBack("&code=4%2Fsecret-code");
  ASSERT_EQ(ending().first, std::nullopt);
  qInfo() << attempt->result().result();
  const nlohmann::json body = nlohmann::json::parse(functions.calls(kExchange).at(0).body);
  const QStringList secrets = {QStringLiteral("secret-code"), QString::fromStdString(body.at("codeVerifier").get<std::string>()),
                               QString::fromStdString(kIdToken), QString::fromStdString(kAccessToken),
                               QString::fromLatin1(state)};
  const QStringList lines = recording.lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("default: DesktopGoogleTokens()")));
  for (const QString& line : lines) {
    for (const QString& secret : secrets) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
  }
}

// Off as the product ships; a build that switches it on gets the flow.
TEST(BuiltBrowserSignIn, FollowsTheBuildSwitch) {
  testsupport::ensureApplication();
  const std::shared_ptr<GoogleDesktopSignIn> built = builtGoogleDesktopFlow(std::make_shared<FakeClock>());
  EXPECT_EQ(built != nullptr, desktopGoogleSignInBuilt());
}

TEST(GoogleSignInTexts, NameTheFailureAndTheErrorOnly) {
  EXPECT_STREQ(GoogleSignInException(F::timedOut).what(), "GoogleSignInException(timedOut)");
  EXPECT_STREQ(GoogleSignInException(F::exchange, QStringLiteral("invalid_grant")).what(),
               "GoogleSignInException(exchange, invalid_grant)");
  QString shown;
  QDebug(&shown) << DesktopGoogleTokens{QStringLiteral("id"), QStringLiteral("access")};
  EXPECT_EQ(shown.trimmed(), QStringLiteral("DesktopGoogleTokens()"));
}

}  // namespace
}  // namespace pv
