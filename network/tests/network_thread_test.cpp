#include "network/network_thread.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>
#include <utility>

#include "core/tests/test_application.h"
#include "network/http_exchange.h"
#include "network/testing/scripted_http_service.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// Notes the thread each proxy look-up is made on; no proxy.
class RecordingProxyFactory : public QNetworkProxyFactory {
 public:
  explicit RecordingProxyFactory(std::shared_ptr<std::atomic<QThread*>> seen) : seen_(std::move(seen)) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override {
    seen_->store(QThread::currentThread());
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
  }

 private:
  std::shared_ptr<std::atomic<QThread*>> seen_;
};

class NetworkThread : public ::testing::Test {
 protected:
  NetworkThread() {
    testsupport::ensureApplication();
    manager->setProxyFactory(new RecordingProxyFactory(proxyLookedUpOn));
  }
  ~NetworkThread() override {
    if (manager != nullptr) manager->deleteLater();
  }

  QFuture<HttpResponse> get(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10'000);
    return sendHttp(*manager, request, "GET");
  }

  std::shared_ptr<std::atomic<QThread*>> proxyLookedUpOn = std::make_shared<std::atomic<QThread*>>(nullptr);
  QNetworkAccessManager* manager = newNetworkThreadManager();
};

TEST_F(NetworkThread, AnExchangeSentFromTheUiThreadIsMadeThereAndAnswers) {
  // One service each: two exchanges at once may arrive in either order.
  testing::ScriptedHttpService found({{200, "first"}});
  testing::ScriptedHttpService missing({{404, "second"}});
  ASSERT_EQ(manager->thread(), &networkThread());
  ASSERT_NE(&networkThread(), QThread::currentThread());
  QFuture<HttpResponse> first = get(found.origin() + QStringLiteral("/a"));
  QFuture<HttpResponse> second = get(missing.origin() + QStringLiteral("/b"));
  ASSERT_TRUE(spinUntil([&] { return first.isFinished() && second.isFinished(); }));
  EXPECT_EQ(first.result().statusCode, 200);
  EXPECT_EQ(first.result().body, QByteArray("first"));
  EXPECT_EQ(second.result().statusCode, 404);
  EXPECT_EQ(proxyLookedUpOn->load(), &networkThread());
}

TEST_F(NetworkThread, CancellingAnExchangeInFlightAbortsIt) {
  testing::ScriptedHttpService service({{200, "{}", {}, /*held=*/true}});
  QFuture<HttpResponse> answer = get(service.origin() + QStringLiteral("/slow"));
  ASSERT_TRUE(spinUntil([&] { return service.count() == 1; }));
  answer.cancel();
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  EXPECT_TRUE(answer.isCanceled());
}

// A manager closed with a request in flight, or before its posted request
// was made, leaves the future cancelled rather than never finished.
TEST_F(NetworkThread, AClosedManagerLeavesItsExchangesCancelled) {
  testing::ScriptedHttpService service({{200, "{}", {}, /*held=*/true}});
  QFuture<HttpResponse> inFlight = get(service.origin() + QStringLiteral("/slow"));
  ASSERT_TRUE(spinUntil([&] { return service.count() == 1; }));
  QFuture<HttpResponse> posted = get(service.origin() + QStringLiteral("/later"));
  std::exchange(manager, nullptr)->deleteLater();
  ASSERT_TRUE(spinUntil([&] { return inFlight.isFinished() && posted.isFinished(); }));
  EXPECT_TRUE(inFlight.isCanceled());
  EXPECT_TRUE(posted.isCanceled() || posted.resultCount() == 1);
}

}  // namespace
}  // namespace pv
