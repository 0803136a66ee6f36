// One hand-over on the socket, sender to receiver:
//   quint32   length of the rest, at most 1 MiB (big-endian)
//   QString   "pennyvane/hand-over/v1"
//   QStringList files, QStringList urls   (QDataStream, Qt 6.4 form)
// and one byte "k" back once the receiver has taken it. Another version
// label is refused.
#include "ui/shell/host/launch_hand_over.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/clock.h"
#include "ui/shell/host/host_channel.h"

namespace pv {
namespace {

constexpr quint32 kMaxHandOverBytes = 1u << 20;
constexpr qsizetype kMaxEntries = 256;
constexpr const char* kLabel = "pennyvane/hand-over/v1";
constexpr char kTaken = 'k';
constexpr const char* kOwnScheme = "pennyvane-loftdesk";

bool samePeerUser(const QLocalSocket& socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
  if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == getuid();
}

bool hasScheme(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // One letter before the colon would be a drive, not a scheme.
  if (colon < 2) return false;
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && url.scheme().size() == colon;
}

}  // namespace

LaunchRequests launchRequestsOf(const QStringList& arguments, const QString& workingFolder) {
  LaunchRequests requests;
  const QDir folder(workingFolder);
  for (const QString& argument : arguments) {
    if (argument.isEmpty()) continue;
    const bool link = hasScheme(argument);
    const QUrl url = link ? QUrl(argument, QUrl::StrictMode) : QUrl();
    const bool ownLink = link && url.scheme().compare(QLatin1String(kOwnScheme), Qt::CaseInsensitive) == 0;
    const QString path = QDir::cleanPath(folder.absoluteFilePath(argument));
    // Only this program's own links win over a file of the same name.
    if (!link || (!ownLink && QFileInfo::exists(path))) {
      requests.files << path;
    } else if (url.isLocalFile()) {
      requests.files << QDir::cleanPath(folder.absoluteFilePath(url.toLocalFile()));
    } else {
      requests.urls << argument;
    }
  }
  return requests;
}

QString handOverServerName(const QString& supportFolder) {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  const QByteArray key =
      QCryptographicHash::hash(QDir::cleanPath(supportFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QDir(runtime).filePath(QStringLiteral("pennyvane-loftdesk-") + QString::fromLatin1(key));
}

bool handToRunningLaunch(const QString& serverName, const LaunchRequests& requests, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray body;
  {
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << QString::fromLatin1(kLabel) << requests.files << requests.urls;
  }
  if (body.size() > static_cast<qsizetype>(kMaxHandOverBytes)) return false;
  QByteArray frame;
  {
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << static_cast<quint32>(body.size());
  }
  frame += body;
  socket.write(frame);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  char answer = 0;
  return socket.getChar(&answer) && answer == kTaken;
}

LaunchHandOverServer::LaunchHandOverServer(DocumentsHostChannel& channel, std::function<void()> arrived,
                                           QObject* parent, Clock* clock)
    : QObject(parent),
      channel_(channel),
      arrived_(std::move(arrived)),
      ownClock_(clock == nullptr ? std::make_unique<SystemClock>() : nullptr),
      clock_(clock == nullptr ? *ownClock_ : *clock),
      server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

LaunchHandOverServer::~LaunchHandOverServer() {
  // The timers go before the clock they run on.
  idleTimers_.clear();
}

bool LaunchHandOverServer::isListening() const { return server_->isListening(); }

bool LaunchHandOverServer::listen(const QString& serverName) {
  if (server_->listen(serverName)) return true;
  // A socket left by a launch that ended without closing it. One that still
  // answers belongs to a live launch and is kept.
  if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
  QLocalSocket probe;
  probe.connectToServer(serverName);
  if (probe.waitForConnected(200)) return false;  // another launch listens there
  QLocalServer::removeServer(serverName);
  return server_->listen(serverName);
}

void LaunchHandOverServer::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!samePeerUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (waiting_.size() >= kMaxWaiting) drop(waiting_.front());
    waiting_.push_back(socket);
    const QPointer<QLocalSocket> watched(socket);
    idleTimers_[socket] = clock_.startTimer(kIdleLimit, [this, watched] {
      // Not inside the timer's own callback: dropping ends the timer.
      QMetaObject::invokeMethod(
          this, [this, watched] { if (watched) drop(watched); }, Qt::QueuedConnection);
    });
    QObject::connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    readFrom(socket);
  }
}

void LaunchHandOverServer::forget(QLocalSocket* socket) {
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), socket), waiting_.end());
  idleTimers_.erase(socket);
}

void LaunchHandOverServer::drop(QLocalSocket* socket) {
  const bool waiting = std::find(waiting_.begin(), waiting_.end(), socket) != waiting_.end();
  forget(socket);
  if (!waiting) return;  // already handled or dropped
  socket->abort();
  socket->deleteLater();
}

void LaunchHandOverServer::readFrom(QLocalSocket* socket) {
  if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint32))) return;
  quint32 length = 0;
  {
    QDataStream peek(socket->peek(sizeof(quint32)));
    peek >> length;
  }
  if (length > kMaxHandOverBytes) {
    drop(socket);
    return;
  }
  if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint32)) + length) return;
  socket->skip(sizeof(quint32));
  const QByteArray body = socket->read(length);
  QDataStream in(body);
  in.setVersion(QDataStream::Qt_6_4);
  QString label;
  QStringList files;
  QStringList urls;
  in >> label >> files >> urls;
  if (in.status() != QDataStream::Ok || !in.atEnd() || label != QLatin1String(kLabel) ||
      files.size() + urls.size() > kMaxEntries) {
    drop(socket);
    return;
  }
  forget(socket);
  socket->putChar(kTaken);
  socket->flush();
  socket->disconnectFromServer();
  for (const QString& file : files) {
    // A relative path would be read against this launch's folder.
    if (QFileInfo(file).isAbsolute()) channel_.openFile(file);
  }
  for (const QString& url : urls) channel_.openUrl(url);
  if (arrived_) arrived_();
}

}  // namespace pv
