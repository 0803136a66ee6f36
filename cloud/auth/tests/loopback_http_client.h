// A raw HTTP client for the loopback listener's tests: sends the bytes as
// they are (any Host, any method) and reads until the listener closes.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

#include "core/tests/test_application.h"

namespace pv::testsupport {

struct RawAnswer {
  bool connected = false;
  QByteArray bytes;

  [[nodiscard]] int status() const {
    if (!bytes.startsWith("HTTP/1.1 ")) return 0;
    return bytes.mid(9, 3).toInt();
  }
  [[nodiscard]] QByteArray body() const {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : bytes.mid(end + 4);
  }
};

inline RawAnswer sendRaw(quint16 port, const QByteArray& request) {
  RawAnswer answer;
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  spinUntil([&] {
    return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
  });
  answer.connected = socket.state() == QAbstractSocket::ConnectedState;
  if (!answer.connected) return answer;
  socket.write(request);
  spinUntil([&] {
    answer.bytes += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  });
  answer.bytes += socket.readAll();
  return answer;
}

inline QByteArray callbackRequest(quint16 port, const QByteArray& query, const QByteArray& host = {}) {
  const QByteArray named = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
  return "GET /oauth2/google?" + query + " HTTP/1.1\r\nHost: " + named + "\r\nUser-Agent: test\r\n\r\n";
}

}  // namespace pv::testsupport
