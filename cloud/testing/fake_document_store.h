// A loopback fake of the cloud document store's REST interface (version 1),
// served by cpp-httplib on 127.0.0.1 (port 0 picks a free one) on its own
// threads. It keeps the rules the store's clients rely on:
//   - get, runQuery (field filters EQUAL / GREATER_THAN_OR_EQUAL /
//     LESS_THAN_OR_EQUAL alone or under an AND, orderings with the
//     "__name__" tiebreak in the last ordering's direction, cursors before
//     or strictly after, limit, direct children of the parent only), commit,
//     beginTransaction, batchGet and rollback;
//   - a commit applies all its writes or none: set, masked update (a mask
//     path missing from the fields removes that field), delete, the exists
//     precondition (404 when a document must exist, 409 when it must not)
//     and REQUEST_TIME transforms from the server clock;
//   - a transaction's commit answers 409 when a document it read changed
//     since (a hook aborts the next N commits too); a transaction ends with
//     its commit or rollback;
//   - bearer tokens per user: none or unknown 401; a path under another
//     user ("<collection>/<uid>/...") 403, as is every write to a collection
//     that all may read; create-only paths refuse changing or deleting an
//     existing document with 403;
//   - in a collection of groups, everything under "<collection>/<group>"
//     may be written by the user the group document names as its owner,
//     or by anyone while it does not exist, and read by its owner and by
//     the users with a document under its "members";
//   - caps: the document size (1 MiB by the store's size rules), 500 writes
//     a commit, 10 MiB a request (400);
//   - the record rules of synchronised documents: a write to "sync_docs/
//     <user>/documents/<document>/records/<record>" is refused with 403 when
//     its record uid is one the test chose, or when the document it leaves
//     holds an "accountId" that is not 32 lower-case hexadecimal digits;
//   - the store's error bodies ({"error": {"code", "message", "status"}}).
// Faults are scripted per operation, for the next requests or for the k-th
// one from now: delays, dropped connections (the status line, then
// nothing), 500s and replies that are not JSON. A commit can be stamped
// just below a "serverUpdatedAt" a query has already handed out (a commit
// that became visible late), and a stored byte string can be corrupted.
// Documents put without a field are left out of queries ordered by it. The
// test reads counters and stored documents directly. Safe from any thread.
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

class FakeDocumentStore {
 public:
  static constexpr std::size_t kDocumentSizeLimit = 1024 * 1024;
  static constexpr std::size_t kWritesPerCommit = 500;
  static constexpr std::size_t kRequestSizeLimit = 10 * 1024 * 1024;

  struct Fault {
    enum class Kind {
      delay,        // answers as usual after `delay`
      drop,         // sends the status line and headers, then closes
      serverError,  // `status` with the store's error body
      notJson,      // `status` with a body that is not JSON
    };
    Kind kind = Kind::serverError;
    std::chrono::milliseconds delay{0};
    int status = 500;
  };

  // The operations as counted and scripted.
  static constexpr const char* kGet = "get";
  static constexpr const char* kRunQuery = "runQuery";
  static constexpr const char* kCommit = "commit";
  static constexpr const char* kBeginTransaction = "beginTransaction";
  static constexpr const char* kBatchGet = "batchGet";
  static constexpr const char* kRollback = "rollback";

  explicit FakeDocumentStore(std::string projectId = "loftdesk-fake", int port = 0);
  ~FakeDocumentStore();
  FakeDocumentStore(const FakeDocumentStore&) = delete;
  FakeDocumentStore& operator=(const FakeDocumentStore&) = delete;

  [[nodiscard]] QString origin() const;
  [[nodiscard]] int port() const noexcept { return port_; }
  [[nodiscard]] const std::string& projectId() const noexcept { return projectId_; }
  // "projects/<project>/databases/(default)/documents".
  [[nodiscard]] std::string databaseRoot() const;

  // A new bearer token of the user.
  std::string tokenFor(const std::string& uid);
  // The user's tokens are refused from now on.
  void revokeTokens(const std::string& uid);
  // Asked for a token this store did not issue (the user it stands for, or
  // none): how the program takes another service's ID tokens.
  void setTokenResolver(std::function<std::optional<std::string>(const std::string& token)> resolver);

  // Every signed-in user may read the top collection; nobody writes it.
  void allowReadsByAnyone(const std::string& collection);
  // The top collection holds groups owned by the user named in each group
  // document's `ownerField` (a string).
  void allowGroupsOwnedBy(const std::string& collection, const std::string& ownerField);
  // Documents whose path matches the pattern (the whole path) may be
  // created, never changed or deleted.
  void addCreateOnly(const std::string& pathPattern);
  void setDocumentSizeLimit(std::size_t bytes);

  // The server's time in Unix microseconds; the system's until set.
  void setClock(std::function<std::int64_t()> unixMicros);

  // The next `count` requests of the operation (empty: of any) meet the fault.
  void failNext(Fault fault, int count = 1, const std::string& operation = {});
  // The `k`-th request of the operation (empty: of any) from now, 1 the
  // next, meets the fault; ahead of the faults of failNext.
  void failRequest(int k, Fault fault, const std::string& operation = {});
  // The next `count` commits answer 409 ABORTED and change nothing.
  void abortNextCommits(int count);

  // Every write of a record document with this record uid is refused (403).
  void refuseRecordUid(const std::string& recordUid);
  // The next commit takes the time 1 µs below the newest "serverUpdatedAt"
  // that a query reply has held so far (its own time when none has).
  void stampNextCommitBelowRead();
  // The newest "serverUpdatedAt" a query reply has held, if any.
  [[nodiscard]] std::optional<std::int64_t> newestServerUpdatedAtRead() const;
  // Flips the low bit of byte `index` of the stored bytes field; false when
  // there is no such document, field or byte.
  bool flipStoredByte(const std::string& path, const std::string& field, std::size_t index);

  // Stored documents, their fields as the JSON text of the typed values.
  void putDocument(const std::string& path, const std::string& fieldsJson);
  void removeDocument(const std::string& path);
  [[nodiscard]] std::optional<std::string> fieldsOf(const std::string& path) const;
  [[nodiscard]] std::optional<std::int64_t> updateTimeOf(const std::string& path) const;
  [[nodiscard]] std::vector<std::string> documentPaths() const;

  // Requests that reached the operation (empty: any).
  [[nodiscard]] int requests(const std::string& operation = {}) const;
  // The body of the operation's last request.
  [[nodiscard]] std::string lastBody(const std::string& operation) const;
  [[nodiscard]] int openTransactions() const;

  // Stops answering; not restartable.
  void stop();

 private:
  friend class FakeDocumentStoreOps;
  struct State;

  void handle(const httplib::Request& request, httplib::Response& response);

  std::string projectId_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<State> state_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
};

}  // namespace pv::testing
