// A loopback fake of an outside HTTP service for tests: a cpp-httplib server
// on 127.0.0.1 at a free port, on its own thread, answering GET and POST
// requests from a script and recording what arrived. Header-only; the test
// binary links cpp-httplib and Threads.
#pragma once

#include <httplib.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pv::testing {

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers{};
  // Held until releaseHeld(): an answer slower than any time-out.
  bool held = false;
  // Waited before answering (cut short by releaseHeld()).
  std::chrono::milliseconds delay{0};
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent, still encoded
  std::string path;    // decoded
  httplib::Headers headers;
  std::chrono::steady_clock::time_point arrived;
  std::string body;

  [[nodiscard]] std::string header(const char* name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
  [[nodiscard]] std::string rawPath() const { return target.substr(0, target.find('?')); }
  [[nodiscard]] std::string rawQuery() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
  }
};

class ScriptedHttpService {
 public:
  // Answers each request with the next reply of `replies`; the last one
  // repeats.
  explicit ScriptedHttpService(std::vector<ScriptedReply> replies) : replies_(std::move(replies)) {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    // One request per connection: an idle kept-alive connection would hold
    // the server's stop for its time-out.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ScriptedHttpService(const ScriptedHttpService&) = delete;
  ScriptedHttpService& operator=(const ScriptedHttpService&) = delete;
  ~ScriptedHttpService() {
    releaseHeld();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  [[nodiscard]] QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  [[nodiscard]] std::vector<RecordedRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  [[nodiscard]] std::size_t count() const {
    const std::lock_guard lock(mutex_);
    return requests_.size();
  }
  void releaseHeld() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    requests_.push_back({request.method, request.target, request.path, request.headers,
                         std::chrono::steady_clock::now(), request.body});
    const ScriptedReply reply = replies_.empty() ? ScriptedReply{404, ""}
                                                 : replies_[std::min(next_++, replies_.size() - 1)];
    if (reply.held) changed_.wait(lock, [this] { return released_; });
    if (reply.delay.count() > 0) changed_.wait_for(lock, reply.delay, [this] { return released_; });
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    response.set_content(reply.body, "application/json");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ScriptedReply> replies_;
  std::size_t next_ = 0;
  std::vector<RecordedRequest> requests_;
  bool released_ = false;
};

}  // namespace pv::testing
