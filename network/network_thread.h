// Network managers that live on the process's own network thread, started
// on first use and ended with the application. The proxy look-up (which
// may wait on the system's proxy resolver), the TLS set-up and the reply
// handling of their exchanges run there, so a caller on the UI thread only
// posts its requests. sendHttp takes such a manager from any thread; the
// continuations of its futures that name the manager run on that thread.
#pragma once

class QNetworkAccessManager;
class QThread;

namespace pv {

// A new manager on the network thread, owned by the caller: close it with
// deleteLater(), from any thread.
[[nodiscard]] QNetworkAccessManager* newNetworkThreadManager();

// The network thread, started if need be.
[[nodiscard]] QThread& networkThread();

}  // namespace pv
