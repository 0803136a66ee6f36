// The application's side of the host's documents channel,
// "pennyvane/documents": the host calls "openFile" with a document path and
// "openUrl" with a link; the application calls "ready" when it can take
// them, and the host then delivers what it held back, files first. UI
// thread only; the channel future finishes on the application's thread, from
// its event loop.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariant>

#include <functional>

namespace pv {

class StateContainer;

class DocumentOpenChannel {
 public:
  using Handler = std::function<void(const QString& method, const QVariant& argument)>;
  virtual ~DocumentOpenChannel();
  // Replaces the handler of the host's calls.
  virtual void setMethodCallHandler(Handler handler) = 0;
  // "ready"; finishes when the host has answered, fails when no host does.
  [[nodiscard]] virtual QFuture<void> ready() = 0;
};

// Clears launchFileRequested, holds the launch file cover with a token of
// its own, installs the handler of the host's calls and says "ready". The
// future (the channel future) finishes, or fails as "ready" did, once the
// host has answered and the channel's token is released.
[[nodiscard]] QFuture<void> wireDocumentOpenChannel(StateContainer& container);

// After the channel future, whatever its outcome: unless a file was
// requested, releases the launch file cover without a token. A requested
// file's own release lowers it instead.
void releaseLaunchFileCover(StateContainer& container, QFuture<void> channel);

}  // namespace pv
