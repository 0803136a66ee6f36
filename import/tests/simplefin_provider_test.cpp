#include "import/feeds/simplefin_provider.h"

#include <gmock/gmock.h>

#include "core/clock.h"
#include "core/outside_errors.h"
#include "core/tests/test_application.h"
#include "network/testing/scripted_http_service.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ScriptedHttpService;
using testsupport::spinUntil;

class SimpleFinOverHttp : public ::testing::Test {
 protected:
  SimpleFinOverHttp() { testsupport::ensureApplication(); }

  static SimpleFinProvider provider(SimpleFinTransport transport = SimpleFinTransport::allowLoopbackHttp,
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000)) {
    SimpleFinOptions options;
    options.claimTimeout = timeout;
    options.fetchTimeout = timeout;
    options.policy = RetryPolicy(4, std::chrono::milliseconds(1), std::chrono::milliseconds(1), 0.0);
    options.transport = transport;
    return SimpleFinProvider(std::make_shared<SystemClock>(), options);
  }
  static QString tokenFor(const QString& claimUrl) { return QString::fromLatin1(claimUrl.toUtf8().toBase64()); }

  template <class T>
  static std::exception_ptr failureAfter(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    try {
      future.waitForFinished();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  static QString messageOf(const std::exception_ptr& error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const BankFeedFormatError& format) {
      return format.message();
    } catch (const Fault& fault) {
      return fault.message();
    } catch (...) {
      return u"(another error)"_s;
    }
    return u"(no error)"_s;
  }
};

TEST_F(SimpleFinOverHttp, ClaimPostsNothingOnceAndGivesTheTrimmedAccessUrl) {
  ScriptedHttpService bridge({{200, "  http://user:pw@127.0.0.1:1/simplefin \n"}});
  const SimpleFinProvider simpleFin = provider();
  QFuture<QString> claimed = simpleFin.claim(u" "_s + tokenFor(bridge.origin() + u"/simplefin/claim/XYZ"_s) + u"\n"_s);
  ASSERT_TRUE(spinUntil([&] { return claimed.isFinished(); }));
  EXPECT_EQ(claimed.result(), u"http://user:pw@127.0.0.1:1/simplefin"_s);
  ASSERT_EQ(bridge.count(), 1u);
  const testing::RecordedRequest request = bridge.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/simplefin/claim/XYZ");
  EXPECT_EQ(request.header("Content-Length"), "0");
  EXPECT_TRUE(request.body.empty());
}

TEST_F(SimpleFinOverHttp, AClaimThatReachedTheBridgeIsNeverSentAgain) {
  ScriptedHttpService busy({{503, "busy"}});
  ScriptedHttpService slow({{200, "http://u:p@127.0.0.1:1/s", {}, /*held=*/true}});
  ScriptedHttpService empty({{200, ""}});
  ScriptedHttpService noCredential({{200, "http://127.0.0.1:1/s"}});
  struct Case {
    ScriptedHttpService* bridge;
    QString message;
    std::chrono::milliseconds timeout{10'000};
  };
  const Case cases[] = {
      {&busy, u"The service had a problem. Please try again in a moment."_s},
      {&slow, kSimpleFinClaimTimedOut, std::chrono::milliseconds(200)},
      {&empty, kSimpleFinNoAccessUrl},
      {&noCredential, kSimpleFinNoAccessUrl},
  };
  for (const Case& c : cases) {
    const SimpleFinProvider simpleFin = provider(SimpleFinTransport::allowLoopbackHttp, c.timeout);
    const std::exception_ptr failure = failureAfter(simpleFin.claim(tokenFor(c.bridge->origin() + u"/claim"_s)));
    EXPECT_EQ(messageOf(failure), c.message);
    EXPECT_EQ(c.bridge->count(), 1u) << c.message.toStdString();
  }
}

TEST_F(SimpleFinOverHttp, OnlyFailuresBeforeTheRequestLeftAreRepeated) {
  EXPECT_TRUE(claimMayBeRepeated(std::make_exception_ptr(HostNotFoundException("host not found"))));
  EXPECT_TRUE(claimMayBeRepeated(std::make_exception_ptr(HandshakeException("TLS handshake failed"))));
  EXPECT_TRUE(claimMayBeRepeated(std::make_exception_ptr(ConnectionException("connection refused"))));
  EXPECT_FALSE(claimMayBeRepeated(std::make_exception_ptr(SocketException("connection closed by the server"))));
  EXPECT_FALSE(claimMayBeRepeated(std::make_exception_ptr(TimeoutException("no answer in time"))));
  EXPECT_FALSE(claimMayBeRepeated(std::make_exception_ptr(HttpStatusException(502))));

  QString refused;
  {
    ScriptedHttpService gone({});
    refused = gone.origin();
  }
  const std::exception_ptr failure = failureAfter(provider().claim(tokenFor(refused + u"/claim"_s)));
  EXPECT_EQ(messageOf(failure), u"You're offline. Your changes are saved here and will sync when you reconnect."_s);
}

TEST_F(SimpleFinOverHttp, TokensAndAccessUrlsOutsideHttpsSendNothing) {
  ScriptedHttpService bridge({{200, "{}"}});
  const SimpleFinProvider strict = provider(SimpleFinTransport::httpsOnly);
  EXPECT_EQ(messageOf(failureAfter(strict.claim(tokenFor(bridge.origin() + u"/claim"_s)))), kSimpleFinTokenRefused);
  EXPECT_EQ(messageOf(failureAfter(strict.claim(u"%%%"_s))), kSimpleFinTokenRefused);
  QString accessUrl = bridge.origin();
  accessUrl.replace(u"http://"_s, u"http://u:p@"_s);
  EXPECT_EQ(messageOf(failureAfter(strict.fetchTransactions(accessUrl))), kSimpleFinBadAccessUrl);
  EXPECT_EQ(bridge.count(), 0u);
}

TEST_F(SimpleFinOverHttp, FetchAuthenticatesRetriesServerFaultsAndMapsTheAnswer) {
  ScriptedHttpService bridge({{500, "oops"},
                              {200, R"({"errlist":["late"],"accounts":[{"id":"a1","name":"Checking",
                                "transactions":[{"id":"t1","posted":1767268800,"amount":"5.00","payee":"Shop"}]}]})"}});
  QString accessUrl = bridge.origin() + u"/simplefin"_s;
  accessUrl.replace(u"http://"_s, u"http://user:p:w@"_s);
  QFuture<BankFeedFetchResult> fetched = provider().fetchTransactions(accessUrl);
  ASSERT_TRUE(spinUntil([&] { return fetched.isFinished(); }));
  const BankFeedFetchResult result = fetched.result();
  ASSERT_EQ(result.accounts.size(), 1);
  EXPECT_EQ(result.accounts[0].transactions.at(0).payee, u"Shop"_s);
  EXPECT_EQ(result.errors, QStringList{u"late"_s});
  ASSERT_EQ(bridge.count(), 2u);
  for (const testing::RecordedRequest& request : bridge.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/simplefin/accounts?version=2");
    EXPECT_EQ(request.header("Authorization"), "Basic " + QByteArray("user:p:w").toBase64().toStdString());
  }
}

TEST_F(SimpleFinOverHttp, FetchFailuresAreFaultsWithTheirOwnWords) {
  ScriptedHttpService refusing({{403, "no"}});
  ScriptedHttpService garbled({{200, "<html>"}});
  struct Case {
    ScriptedHttpService* bridge;
    QString message;
    std::size_t requests;
  };
  const Case cases[] = {
      {&refusing, u"Your session has expired. Please sign in again."_s, 1},
      {&garbled, u"Something went wrong. Please try again."_s, 1},
  };
  for (const Case& c : cases) {
    QString accessUrl = c.bridge->origin();
    accessUrl.replace(u"http://"_s, u"http://u:p@"_s);
    EXPECT_EQ(messageOf(failureAfter(provider().fetchTransactions(accessUrl))), c.message);
    EXPECT_EQ(c.bridge->count(), c.requests);
  }
}

}  // namespace
}  // namespace pv
