// The one-shot HTTP listener of the browser sign-in on 127.0.0.1. Every
// request that fails a check, and every request after the first handled
// one, is answered 400 with no body, and the listener keeps waiting; the
// first acceptable redirect (a code or a denial) completes the callback
// result and gets the page that sends the user back. Once that page is
// sent the listener closes. UI thread only; the result finishes there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>

#include "cloud/auth/desktop/browser_callback.h"

class QTcpServer;
class QTcpSocket;

namespace pv {

class LoopbackReceiver final : public QObject {
 public:
  // The page the browser shows once the redirect has arrived.
  static const QByteArray kSuccessPage;

  // Listening on 127.0.0.1 at a port the system picks (`port` is for tests).
  // Throws Error when it cannot listen or is given a port of 1023 or lower.
  [[nodiscard]] static std::unique_ptr<LoopbackReceiver> start(const QString& expectedState, quint16 port = 0);
  ~LoopbackReceiver() override;

  [[nodiscard]] quint16 port() const noexcept { return port_; }
  // "http://127.0.0.1:" port "/oauth2/google".
  [[nodiscard]] QString redirectUri() const;
  [[nodiscard]] QFuture<CallbackResult> callbackResult() const { return result_.future(); }
  [[nodiscard]] bool listening() const;

  // Stops listening and drops every connection, after the success page has
  // gone out when it is still being sent. Idempotent.
  void close();

 private:
  LoopbackReceiver(std::unique_ptr<QTcpServer> server, QString expectedState);
  void accept();
  void read(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const QByteArray& head);
  static void respond(QTcpSocket* socket, const QByteArray& response);

  std::unique_ptr<QTcpServer> server_;
  QString expectedState_;
  quint16 port_ = 0;
  bool handled_ = false;
  QPromise<CallbackResult> result_;
};

}  // namespace pv
