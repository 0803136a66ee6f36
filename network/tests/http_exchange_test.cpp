#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

#include "core/outside_errors.h"
#include "core/resilience.h"
#include "core/tests/test_application.h"
#include "network/http_exchange.h"
#include "network/testing/scripted_http_service.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class HttpExchange : public ::testing::Test {
 protected:
  HttpExchange() { testsupport::ensureApplication(); }

  QFuture<HttpResponse> get(const QString& url, int timeoutMs = 10000, std::optional<qint64> limit = std::nullopt) {
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    return sendHttp(network, request, "GET", {}, limit);
  }
  // The failure's kind as classified, or the status when an answer came.
  template <class T>
  static std::exception_ptr failureOfFinished(QFuture<T>& future) {
    try {
      future.waitForFinished();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  QNetworkAccessManager network;
};

TEST_F(HttpExchange, AnyStatusIsAnAnswer) {
  testing::ScriptedHttpService service({{503, "<html>busy</html>"}});
  QFuture<HttpResponse> answer = get(service.origin() + QStringLiteral("/x?a=1"));
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  EXPECT_EQ(answer.result().statusCode, 503);
  EXPECT_EQ(answer.result().body, QByteArray("<html>busy</html>"));
}

// Each failure reaches the classification as its own kind, and no failure
// text carries the URL (which may hold a key in its query).
TEST_F(HttpExchange, TransportFailuresAreClassifiedWithoutTheUrl) {
  testing::ScriptedHttpService slow({{200, "{}", {}, /*held=*/true}});
  testing::ScriptedHttpService large({{200, std::string(4096, 'x')}});
  QString refused;
  {
    testing::ScriptedHttpService gone({});
    refused = gone.origin();
  }
  struct Case {
    const char* name;
    std::function<QFuture<HttpResponse>()> send;
    FaultKind kind;
  };
  const Case cases[] = {
      {"time-out", [&] { return get(slow.origin() + QStringLiteral("/q?token=secret-key"), 50); }, FaultKind::timeout},
      {"refused", [&] { return get(refused + QStringLiteral("/q?token=secret-key")); }, FaultKind::offline},
      {"no such host", [&] { return get(QStringLiteral("http://pv-no-such-host.invalid/q?token=secret-key")); },
       FaultKind::offline},
      {"too large", [&] { return get(large.origin() + QStringLiteral("/q?token=secret-key"), 10000, 1024); },
       FaultKind::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFuture<HttpResponse> answer = c.send();
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    const std::exception_ptr failure = failureOfFinished(answer);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(classifyFault(failure).kind(), c.kind);
    EXPECT_FALSE(errorText(failure).contains(QStringLiteral("secret-key"))) << errorText(failure).toStdString();
    EXPECT_FALSE(errorText(failure).contains(QStringLiteral("127.0.0.1")));
  }
  slow.releaseHeld();
}

// The server closes a "Connection: close" exchange after part of the body
// it declared: no answer, whether or not Qt reports the loss.
TEST_F(HttpExchange, ABodyCutShortOfItsLengthIsAClosedConnection) {
  for (const QByteArray& sent : {QByteArray(), QByteArray("{\"a\":")}) {
    SCOPED_TRACE(sent.toStdString());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, sent] {
      QTcpSocket* socket = server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, sent] {
        if (!socket->readAll().contains("\r\n\r\n")) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n"
                      "Connection: close\r\n\r\n" + sent);
        socket->disconnectFromHost();
      });
    });
    QFuture<HttpResponse> answer = get(QStringLiteral("http://127.0.0.1:%1/q").arg(server.serverPort()));
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    const std::exception_ptr failure = failureOfFinished(answer);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(errorText(failure), QStringLiteral("connection closed by the server"));
  }
}

TEST_F(HttpExchange, ABodyWithinTheLimitIsRead) {
  testing::ScriptedHttpService service({{200, std::string(1024, 'x')}});
  QFuture<HttpResponse> answer = get(service.origin() + QStringLiteral("/q"), 10000, 1024);
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  EXPECT_EQ(answer.result().body.size(), 1024);
}

}  // namespace
}  // namespace pv
