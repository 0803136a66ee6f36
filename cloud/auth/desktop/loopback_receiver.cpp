#include "cloud/auth/desktop/loopback_receiver.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/error.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcLoopback, "pv.cloud.auth.loopback")

constexpr quint16 kHighestPrivilegedPort = 1023;

const QByteArray kRefusal = QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

QByteArray successResponse() {
  return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ") +
         QByteArray::number(LoopbackReceiver::kSuccessPage.size()) +
         QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + LoopbackReceiver::kSuccessPage;
}

// The socket that carries the success page.
constexpr const char* kSuccessMark = "pv.successPage";
// A socket's bytes until its head is complete.
constexpr const char* kBufferKey = "pv.head";

}  // namespace

const QByteArray LoopbackReceiver::kSuccessPage = QByteArrayLiteral(
    "<!doctype html><meta charset=\"utf-8\"><title>Pennyvane Loftdesk</title>"
    "<p>Return to Pennyvane Loftdesk to finish. You can close this window.</p>");

std::unique_ptr<LoopbackReceiver> LoopbackReceiver::start(const QString& expectedState, quint16 port) {
  auto server = std::make_unique<QTcpServer>();
  if (!server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
    throw Error("the loopback listener could not start");
  }
  if (server->serverPort() <= kHighestPrivilegedPort) {
    server->close();
    throw Error("the loopback listener got a privileged port");
  }
  return std::unique_ptr<LoopbackReceiver>(new LoopbackReceiver(std::move(server), expectedState));
}

LoopbackReceiver::LoopbackReceiver(std::unique_ptr<QTcpServer> server, QString expectedState)
    : server_(std::move(server)), expectedState_(std::move(expectedState)), port_(server_->serverPort()) {
  result_.start();
  connect(server_.get(), &QTcpServer::newConnection, this, [this] { accept(); });
}

LoopbackReceiver::~LoopbackReceiver() {
  close();
  // Unfinished, the result would leave its watchers waiting for ever.
  if (!result_.future().isFinished()) {
    result_.future().cancel();
    result_.finish();
  }
}

QString LoopbackReceiver::redirectUri() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port_) + QLatin1String(kCallbackPath);
}

bool LoopbackReceiver::listening() const { return server_->isListening(); }

void LoopbackReceiver::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) read(socket);
  }
}

void LoopbackReceiver::read(QTcpSocket* socket) {
  QByteArray buffer = socket->property(kBufferKey).toByteArray() + socket->readAll();
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0 && buffer.size() <= kMaxRequestHeadBytes) {
    socket->setProperty(kBufferKey, buffer);
    return;
  }
  // One request per connection: the rest of what it sends is not read.
  socket->setProperty(kBufferKey, QVariant());
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  if (end < 0) {
    qCInfo(lcLoopback) << "refused a request: its head is too long";
    respond(socket, kRefusal);
    return;
  }
  answer(socket, buffer.left(end));
}

void LoopbackReceiver::answer(QTcpSocket* socket, const QByteArray& head) {
  if (handled_) {
    qCInfo(lcLoopback) << "refused a request after the callback";
    respond(socket, kRefusal);
    return;
  }
  CallbackResult result = callbackOfRequest(head, port_, expectedState_);
  if (const auto* refused = std::get_if<CallbackRejected>(&result)) {
    qCInfo(lcLoopback).noquote() << "refused a request:" << refused->reason;
    respond(socket, kRefusal);
    return;
  }
  handled_ = true;
  result_.addResult(std::move(result));
  result_.finish();
  // The page goes out even when the listener is closed at once.
  socket->setProperty(kSuccessMark, true);
  socket->setParent(nullptr);
  connect(socket, &QTcpSocket::disconnected, this, [this] { close(); });
  respond(socket, successResponse());
}

void LoopbackReceiver::respond(QTcpSocket* socket, const QByteArray& response) {
  socket->write(response);
  socket->flush();
  // Closes once the answer is written.
  socket->disconnectFromHost();
}

void LoopbackReceiver::close() {
  if (server_->isListening()) server_->close();
  for (QTcpSocket* socket : server_->findChildren<QTcpSocket*>()) {
    socket->abort();
    socket->deleteLater();
  }
}

}  // namespace pv
