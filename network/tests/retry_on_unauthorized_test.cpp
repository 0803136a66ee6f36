#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "network/testing/loopback_server.h"
#include "core/outside_errors.h"
#include "network/retry_on_unauthorized.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

// Accepts only the bearer token "fresh"; answers 401 otherwise, or always
// when `alwaysRefuse` is set.
class Retrying : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ensureApplication();
    server.routes().Get("/ledger", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests;
      const bool fresh = request.get_header_value("Authorization") == "Bearer fresh";
      response.status = fresh && !alwaysRefuse ? 200 : 401;
      response.set_content(fresh && !alwaysRefuse ? "ok" : "refused", "text/plain");
    });
    server.start();
  }

  CredentialedSend send() {
    return [this](const QString& token) {
      QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/ledger")));
      request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
      return sendHttp(network, request, "GET");
    };
  }

  testsupport::LoopbackServer server;
  QNetworkAccessManager network;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::atomic<int> requests = 0;
  std::atomic<bool> alwaysRefuse = false;
};

TEST_F(Retrying, TriesOnceMoreWithAFreshCredential) {
  enum class Refresh { gives, none, empty, fails };
  const struct {
    const char* name;
    const char* first;
    Refresh refresh;
    bool refuseAll;
    int status;
    int requests;
  } cases[] = {
      {"accepted at once", "fresh", Refresh::fails, false, 200, 1},
      {"refreshed", "stale", Refresh::gives, false, 200, 2},
      {"refreshed, refused again", "stale", Refresh::gives, true, 401, 2},
      {"nothing fresh", "stale", Refresh::none, false, 401, 1},
      {"an empty token", "stale", Refresh::empty, false, 401, 1},
      {"refresh fails", "stale", Refresh::fails, false, 401, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    requests = 0;
    alwaysRefuse = c.refuseAll;
    const Refresh how = c.refresh;
    CredentialRefresh refresh = [how]() -> QFuture<std::optional<QString>> {
      switch (how) {
        case Refresh::gives:
          return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("fresh")));
        case Refresh::none:
          return QtFuture::makeReadyFuture(std::optional<QString>());
        case Refresh::empty:
          return QtFuture::makeReadyFuture(std::optional<QString>(QString()));
        case Refresh::fails:
          break;
      }
      return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::make_exception_ptr(std::runtime_error("x")));
    };
    QFuture<HttpResponse> answer = sendRetryingOnUnauthorized(refresh, send(), QString::fromLatin1(c.first), clock);
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result().statusCode, c.status);
    EXPECT_EQ(requests, c.requests);
  }
}

TEST_F(Retrying, ARefreshPastThirtySecondsFailsWithATimeOut) {
  auto slow = std::make_shared<QPromise<std::optional<QString>>>();
  slow->start();
  QFuture<HttpResponse> answer =
      sendRetryingOnUnauthorized([slow] { return slow->future(); }, send(), QStringLiteral("stale"), clock);
  ASSERT_TRUE(spinUntil([&] { return clock->pendingTimers() == 1; })) << "waiting for the refresh";
  clock->advance(29s);
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_FALSE(answer.isFinished());
  clock->advance(1s);
  ASSERT_TRUE(answer.isFinished());
  EXPECT_THROW(answer.waitForFinished(), CredentialRefreshTimeout);

  // The refresh that comes at 31 s sends nothing more.
  clock->advance(1s);
  slow->addResult(std::optional<QString>(QStringLiteral("fresh")));
  slow->finish();
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(requests, 1);
}

TEST_F(Retrying, ASendThatGetsNoAnswerFails) {
  server.stop();
  QFuture<HttpResponse> answer = sendRetryingOnUnauthorized(
      [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("fresh"))); }, send(),
      QStringLiteral("stale"), clock);
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  EXPECT_THROW(answer.waitForFinished(), ConnectionException);
}

}  // namespace
}  // namespace pv
