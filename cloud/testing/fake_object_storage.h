// A loopback fake of the cloud object storage's REST interface (version 0)
// for one bucket, served by cpp-httplib on 127.0.0.1 (port 0 picks a free
// one) on its own threads:
//   POST   /v0/b/<bucket>/o?uploadType=media&name=<name>   store an object
//   GET    /v0/b/<bucket>/o/<name>?alt=media               its bytes
//   GET    /v0/b/<bucket>/o/<name>                         its metadata
//   GET    /v0/b/<bucket>/o?prefix=&delimiter=/&pageToken= one listing page
//   DELETE /v0/b/<bucket>/o/<name>                         delete it
// Tokens ("Authorization: Firebase <token>") per user: none or unknown
// 401; an object outside "<top folder>/<the user's uid>/" 403. A missing
// object is 404 with the service's error body. Listings come in pages of a
// settable size. Faults are scripted per operation for the next requests:
// a status with an error body, a hang (until released or stopped), a body
// cut short of its declared length, and a delay. The test puts, reads and
// counts objects and requests directly. Safe from any thread.
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pv::testing {

class FakeObjectStorage {
 public:
  struct Fault {
    enum class Kind {
      status,     // `status` with the service's error body
      hang,       // no answer until releaseHangs() or stop()
      truncated,  // the status line and half the declared body, then closes
      delay,      // answers as usual after `delay`
    };
    Kind kind = Kind::status;
    int status = 500;
    std::chrono::milliseconds delay{0};
  };

  // The operations as counted and scripted.
  static constexpr const char* kUpload = "upload";
  static constexpr const char* kDownload = "download";
  static constexpr const char* kMetadata = "metadata";
  static constexpr const char* kList = "list";
  static constexpr const char* kDelete = "delete";

  explicit FakeObjectStorage(std::string bucket = "loftdesk-fake.appspot.com", int port = 0);
  ~FakeObjectStorage();
  FakeObjectStorage(const FakeObjectStorage&) = delete;
  FakeObjectStorage& operator=(const FakeObjectStorage&) = delete;

  [[nodiscard]] QString origin() const;
  [[nodiscard]] int port() const noexcept { return port_; }
  [[nodiscard]] const std::string& bucket() const noexcept { return bucket_; }

  // A new token of the user.
  std::string tokenFor(const std::string& uid);
  // Asked for a token this fake did not issue (the user it stands for, or
  // none): how the program takes the identity service's ID tokens.
  void setTokenResolver(std::function<std::optional<std::string>(const std::string& token)> resolver);

  // Objects per listing page (1000 unless set).
  void setPageSize(int size);
  // The creation time of objects stored from now on, Unix milliseconds;
  // the system's until set.
  void setClock(std::function<std::int64_t()> unixMillis);

  // The next `count` requests of the operation (empty: of any) meet the fault.
  void failNext(Fault fault, int count = 1, const std::string& operation = {});
  // The `k`-th request of the operation (empty: of any) from now, 1 the
  // next, meets the fault; ahead of the faults of failNext.
  void failRequest(int k, Fault fault, const std::string& operation = {});
  // Ends every hang now and every later one at once.
  void releaseHangs();

  void putObject(const std::string& name, const std::string& bytes, std::optional<std::int64_t> createdAtMillis = {});
  void removeObject(const std::string& name);
  [[nodiscard]] std::optional<std::string> objectBytes(const std::string& name) const;
  [[nodiscard]] std::vector<std::string> objectNames() const;

  // Requests that reached the operation (empty: any).
  [[nodiscard]] int requests(const std::string& operation = {}) const;
  // "<operation> <object name>" of every request so far, in order (the
  // listing's prefix for a list).
  [[nodiscard]] std::vector<std::string> requestLog() const;
  // The raw request targets, in order.
  [[nodiscard]] std::vector<std::string> targets() const;

  // Stops answering; not restartable.
  void stop();

 private:
  struct State;

  void handle(const httplib::Request& request, httplib::Response& response, const std::string& operation,
              const std::string& name);

  std::string bucket_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<State> state_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  bool released_ = false;
};

}  // namespace pv::testing
