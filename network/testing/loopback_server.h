// A cpp-httplib server on 127.0.0.1 at a free port, run on its own thread
// for the life of the fixture.
#pragma once

#include <httplib.h>

#include <QString>

#include <chrono>
#include <thread>

namespace pv::testsupport {

class LoopbackServer {
 public:
  LoopbackServer() = default;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() { stop(); }

  httplib::Server& routes() { return server_; }
  // Call once the routes are set.
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace pv::testsupport
