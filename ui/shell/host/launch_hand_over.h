// A second launch of the program hands what it was asked to open to the one
// already running and ends, so that one process keeps the documents. The
// two meet on a local socket in the user's runtime folder that only the user
// can reach; the receiver also checks that the peer runs as the same user.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace pv {

class Clock;
class DocumentsHostChannel;
class Timer;

// What a launch was asked to open.
struct LaunchRequests {
  QStringList files;  // absolute paths
  QStringList urls;   // links of any scheme; the application keeps its own

  friend bool operator==(const LaunchRequests&, const LaunchRequests&) = default;
};

// Command-line arguments: "file:" links, plain paths and any argument that
// names an existing file (such as "Q1:2024.pvdb") are files, made absolute
// against `workingFolder`; "pennyvane-loftdesk:" links and other texts that
// start with a scheme ("name:") and name no file are links. Empty arguments
// are dropped.
[[nodiscard]] LaunchRequests launchRequestsOf(const QStringList& arguments, const QString& workingFolder);

// The socket of the launches that share `supportFolder`.
[[nodiscard]] QString handOverServerName(const QString& supportFolder);

// True when a running launch took the requests; false when none answered
// within `timeoutMs` (this launch then runs itself).
[[nodiscard]] bool handToRunningLaunch(const QString& serverName, const LaunchRequests& requests,
                                       int timeoutMs = 3000);

// The running launch's side: each hand-over that arrives whole goes to the
// channel, files first, and then `arrived` runs. A hand-over that is
// malformed, too large or from another user is dropped unread. At most
// kMaxWaiting connections wait for their hand-over, each for at most
// kIdleLimit: a new one drops the oldest, so that whatever a local program
// does, the server never runs out of open files and stays up.
class LaunchHandOverServer final : public QObject {
 public:
  static constexpr std::size_t kMaxWaiting = 16;
  static constexpr std::chrono::milliseconds kIdleLimit{5000};

  // `clock` times the idle connections; the system clock when none.
  LaunchHandOverServer(DocumentsHostChannel& channel, std::function<void()> arrived, QObject* parent = nullptr,
                       Clock* clock = nullptr);
  ~LaunchHandOverServer() override;
  // False when the socket could not be made.
  bool listen(const QString& serverName);
  [[nodiscard]] bool isListening() const;
  [[nodiscard]] std::size_t waitingConnections() const { return waiting_.size(); }

 private:
  void accept();
  void readFrom(QLocalSocket* socket);
  // Hangs up on a waiting connection; `forget` only stops waiting for it.
  void drop(QLocalSocket* socket);
  void forget(QLocalSocket* socket);

  DocumentsHostChannel& channel_;
  std::function<void()> arrived_;
  std::unique_ptr<Clock> ownClock_;
  Clock& clock_;
  QLocalServer* server_;
  std::deque<QLocalSocket*> waiting_;  // oldest first
  std::map<QLocalSocket*, std::unique_ptr<Timer>> idleTimers_;
};

}  // namespace pv
