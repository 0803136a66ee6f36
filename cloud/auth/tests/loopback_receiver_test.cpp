#include <gtest/gtest.h>

#include <QTcpServer>

#include "cloud/auth/desktop/loopback_receiver.h"
#include "cloud/auth/tests/loopback_http_client.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {
namespace {

using testsupport::callbackRequest;
using testsupport::sendRaw;
using testsupport::spinUntil;

const QString kState = QStringLiteral("Zm9vYmFyYmF6cXV4cXV1eA");

class Receiver : public ::testing::Test {
 protected:
  Receiver() {
    testsupport::ensureApplication();
    receiver = LoopbackReceiver::start(kState);
    port = receiver->port();
  }
  QByteArray good(const QByteArray& rest = "&code=4%2Fcode") { return callbackRequest(port, "state=" + kState.toLatin1() + rest); }

  std::unique_ptr<LoopbackReceiver> receiver;
  quint16 port = 0;
};

TEST_F(Receiver, ListensOnLoopbackAtAnUnprivilegedPort) {
  EXPECT_GT(port, 1023);
  EXPECT_TRUE(receiver->listening());
  EXPECT_EQ(receiver->redirectUri(), QStringLiteral("http://127.0.0.1:%1/oauth2/google").arg(port));
}

TEST_F(Receiver, RejectedRequestsGet400AndTheListenerKeepsWaiting) {
  const QByteArray stray[] = {
      "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n",
      callbackRequest(port, "state=" + kState.toLatin1() + "&code=c", "localhost:" + QByteArray::number(port)),
      callbackRequest(port, "state=wrong&code=c"),
      callbackRequest(port, "state=" + kState.toLatin1()),
      "POST /oauth2/google?state=" + kState.toLatin1() + "&code=c HTTP/1.1\r\nHost: 127.0.0.1:" +
          QByteArray::number(port) + "\r\nContent-Length: 0\r\n\r\n",
      "GET /oauth2/google HTTP/1.1\r\nX-Long: " + QByteArray(kMaxRequestHeadBytes, 'x'),
      "\r\n\r\n",
  };
  for (const QByteArray& request : stray) {
    const testsupport::RawAnswer answer = sendRaw(port, request);
    EXPECT_EQ(answer.status(), 400) << request.left(80).toStdString();
    EXPECT_TRUE(answer.body().isEmpty());
  }
  EXPECT_FALSE(receiver->callbackResult().isFinished());
  EXPECT_TRUE(receiver->listening());

  const testsupport::RawAnswer answer = sendRaw(port, good());
  EXPECT_EQ(answer.status(), 200);
  ASSERT_TRUE(receiver->callbackResult().isFinished());
  const CallbackResult result = receiver->callbackResult().result();
  const auto* code = std::get_if<CallbackCode>(&result);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->code, QStringLiteral("4/code"));
}

TEST_F(Receiver, TheFirstCallbackGetsThePageAndTheListenerCloses) {
  const testsupport::RawAnswer answer = sendRaw(port, good());
  EXPECT_EQ(answer.status(), 200);
  EXPECT_TRUE(answer.bytes.contains("\r\nContent-Type: text/html; charset=utf-8\r\n"));
  EXPECT_EQ(answer.body(),
            QByteArray("<!doctype html><meta charset=\"utf-8\"><title>Pennyvane Loftdesk</title>"
                       "<p>Return to Pennyvane Loftdesk to finish. You can close this window.</p>"));
  ASSERT_TRUE(spinUntil([&] { return !receiver->listening(); }));
  EXPECT_FALSE(sendRaw(port, good()).connected);
}

TEST_F(Receiver, ACallbackBesideTheHandledOneNeverGetsThePage) {
  QTcpSocket first;
  QTcpSocket second;
  for (QTcpSocket* socket : {&first, &second}) socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(spinUntil([&] {
    return first.state() == QAbstractSocket::ConnectedState && second.state() == QAbstractSocket::ConnectedState;
  }));
  first.write(good("&code=first"));
  second.write(good("&code=second"));
  QByteArray one;
  QByteArray two;
  ASSERT_TRUE(spinUntil([&] {
    one += first.readAll();
    two += second.readAll();
    return first.state() == QAbstractSocket::UnconnectedState && second.state() == QAbstractSocket::UnconnectedState;
  }));
  one += first.readAll();
  two += second.readAll();
  // Whichever came first won; the other one was refused or dropped.
  const bool firstWon = one.startsWith("HTTP/1.1 200");
  const QByteArray& loser = firstWon ? two : one;
  EXPECT_TRUE(firstWon || two.startsWith("HTTP/1.1 200"));
  EXPECT_TRUE(loser.isEmpty() || loser.startsWith("HTTP/1.1 400")) << loser.toStdString();
  const CallbackResult result = receiver->callbackResult().result();
  const auto* code = std::get_if<CallbackCode>(&result);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->code, firstWon ? QStringLiteral("first") : QStringLiteral("second"));
}

TEST_F(Receiver, ADenialCompletesTheResultAndStillGetsThePage) {
  const testsupport::RawAnswer answer = sendRaw(port, good("&error=access_denied"));
  EXPECT_EQ(answer.status(), 200);
  EXPECT_EQ(answer.body(), LoopbackReceiver::kSuccessPage);
  EXPECT_TRUE(std::holds_alternative<CallbackDenied>(receiver->callbackResult().result()));
}

TEST_F(Receiver, ARequestInPiecesIsReadWhole) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  const QByteArray request = good();
  for (qsizetype at = 0; at < request.size(); at += 7) {
    socket.write(request.mid(at, 7));
    socket.flush();
    spinUntil([&] { return socket.bytesToWrite() == 0; });
  }
  QByteArray got;
  ASSERT_TRUE(spinUntil([&] {
    got += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  }));
  EXPECT_TRUE(got.startsWith("HTTP/1.1 200")) << got.toStdString();
}

TEST_F(Receiver, ClosingDropsOpenConnectionsAndLeavesTheResultOpen) {
  QTcpSocket idle;
  idle.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(spinUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
  idle.write("GET /oauth2/go");
  spinUntil([&] { return idle.bytesToWrite() == 0; });
  receiver->close();
  receiver->close();
  EXPECT_FALSE(receiver->listening());
  EXPECT_TRUE(spinUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_FALSE(sendRaw(port, good()).connected);
  EXPECT_FALSE(receiver->callbackResult().isFinished());
  const QFuture<CallbackResult> result = receiver->callbackResult();
  receiver.reset();
  EXPECT_TRUE(result.isCanceled());
}

TEST(ReceiverStart, RefusesAPrivilegedPortAndABusyOne) {
  testsupport::ensureApplication();
  QTcpServer busy;
  ASSERT_TRUE(busy.listen(QHostAddress(QHostAddress::LocalHost), 0));
  EXPECT_THROW((void)LoopbackReceiver::start(kState, busy.serverPort()), Error);
  // Refused whether or not this process may bind it.
  try {
    (void)LoopbackReceiver::start(kState, 1023);
    ADD_FAILURE() << "a privileged port was taken";
  } catch (const Error& error) {
    const std::string text = error.what();
    EXPECT_TRUE(text == "the loopback listener got a privileged port" || text == "the loopback listener could not start")
        << text;
  }
}

}  // namespace
}  // namespace pv
