// The call that ends every sign-in: its request, the meaning of each
// answer, the one retry with a fresh token after a 401, the 30 s limit, no
// request without a token, and a token that never reaches a log.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "cloud/keys/transports/sign_out_everywhere_transport.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using testing::FakeCloudFunctions;
constexpr const char* kPath = FakeCloudFunctions::kSignOutEverywherePath;
const QString kToken = QStringLiteral("id-token-6f1c");
const QString kFresh = QStringLiteral("id-token-fresh-91aa");

class SignOutEverywhere : public ::testing::Test {
 protected:
  SignOutEverywhere() { testsupport::ensureApplication(); }

  [[nodiscard]] CloudFunctionSignOutEverywhereTransport transport() {
    CloudFunctionSignOutEverywhereSetup setup;
    setup.idToken = [this] { return QtFuture::makeReadyFuture(idToken); };
    setup.refreshedIdToken = [this] {
      ++refreshes;
      return QtFuture::makeReadyFuture(std::optional<QString>(kFresh));
    };
    setup.network = network;
    setup.functionsBase = QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(functions.port())));
    setup.allowLoopbackHttp = true;
    setup.clock = clock;
    return CloudFunctionSignOutEverywhereTransport(std::move(setup));
  }
  // The failure the call ends with; none when it succeeded.
  std::optional<SignOutEverywhereFailed> outcome(QFuture<void> call) {
    EXPECT_TRUE(testsupport::spinUntil([&] { return call.isFinished(); }));
    try {
      call.waitForFinished();
    } catch (const SignOutEverywhereFailed& failed) {
      return failed;
    }
    return std::nullopt;
  }

  FakeCloudFunctions functions;
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::optional<QString> idToken = kToken;
  int refreshes = 0;
};

TEST_F(SignOutEverywhere, PostsAnEmptyObjectWithTheBearerToken) {
  const testing::RecordingMessageHandler log;
  functions.script(kPath, {{200, "{}"}});
  EXPECT_EQ(outcome(transport().signOutEverywhere()), std::nullopt);
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kPath);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "POST");
  EXPECT_EQ(calls[0].header("authorization"), "Bearer " + kToken.toStdString());
  EXPECT_EQ(calls[0].header("content-type"), "application/json");
  EXPECT_EQ(calls[0].body, "{}");
  EXPECT_FALSE(log.lines().join(u'\n').contains(kToken));
}

TEST_F(SignOutEverywhere, EachAnswerHasItsMeaning) {
  struct Case {
    std::vector<FakeCloudFunctions::Answer> answers;
    SignOutEverywhereFailed failure;
    int refreshes;
    std::size_t calls;
  };
  const std::vector<Case> cases = {
      {{{429, R"({"error":"limit"})"}}, {QStringLiteral("too many calls today"), 429, true}, 0, 1},
      {{{401, "{}"}, {401, "{}"}}, {QStringLiteral("HTTP 401"), 401, false}, 1, 2},
      {{{500, "boom"}}, {QStringLiteral("HTTP 500"), 500, false}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.message().toStdString());
    const testing::RecordingMessageHandler log;
    const std::size_t before = functions.calls(kPath).size();
    refreshes = 0;
    functions.script(kPath, c.answers);
    const std::optional<SignOutEverywhereFailed> failed = outcome(transport().signOutEverywhere());
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, c.failure);
    EXPECT_EQ(refreshes, c.refreshes);
    const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kPath);
    ASSERT_EQ(calls.size() - before, c.calls);
    if (c.calls == 2) {
      EXPECT_EQ(calls.back().header("authorization"), "Bearer " + kFresh.toStdString());
    }
    const QString lines = log.lines().join(u'\n');
    EXPECT_FALSE(lines.contains(kToken) || lines.contains(kFresh));
  }
}

TEST_F(SignOutEverywhere, SilenceIsATimeOutAfterThirtySeconds) {
  functions.script(kPath, {{200, "{}", true}});
  QFuture<void> call = transport().signOutEverywhere();
  ASSERT_TRUE(testsupport::spinUntil([&] { return functions.calls(kPath).size() == 1; }));
  clock->advance(std::chrono::seconds(29));
  EXPECT_FALSE(call.isFinished());
  clock->advance(std::chrono::seconds(1));
  const std::optional<SignOutEverywhereFailed> failed = outcome(call);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, SignOutEverywhereFailed(QStringLiteral("the request did not complete: TimeoutException"),
                                             std::nullopt, false));
  EXPECT_STREQ(failed->what(), "SignOutEverywhereFailed: the request did not complete: TimeoutException");
  functions.releaseHeld();
}

TEST_F(SignOutEverywhere, WithoutATokenNothingIsSent) {
  idToken.reset();
  const std::optional<SignOutEverywhereFailed> failed = outcome(transport().signOutEverywhere());
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, SignOutEverywhereFailed(QStringLiteral("no ID token is available (this device is not signed in)"),
                                             std::nullopt, false));
  EXPECT_TRUE(functions.calls(kPath).empty());
}

}  // namespace
}  // namespace pv
