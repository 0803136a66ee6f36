// Joins concurrent calls for one key into one: while a call for a key is
// under way, a later call for that key gets the running call's future (its
// result or its failure) instead of starting another. The key is free again
// once the call finishes, whatever its outcome. Any thread; the future
// finishes on the thread that settles the call (the document's worker).
//
// Only for calls made from outside the document's worker: a task on the
// worker that waited for a call queued behind it would wait forever, and
// tasks there run one at a time anyway.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

namespace pv {

class InFlightCalls {
 public:
  InFlightCalls();
  ~InFlightCalls();
  InFlightCalls(const InFlightCalls&) = delete;
  InFlightCalls& operator=(const InFlightCalls&) = delete;

  // Takes the started call's finished future, once, on the thread that
  // finished it, at its end (the worker runs it after the task: see
  // DatabaseWorker::post). A call whose Settle is dropped uncalled is
  // abandoned: cancelled for its waiters.
  using Settle = std::function<void(const QFuture<qint64>&)>;
  using Start = std::function<void(Settle)>;

  // The future of the call running for `key`, or of the one `start` begins
  // and ends through the Settle it is handed. `start` runs without any lock
  // held; its exception fails the future.
  [[nodiscard]] QFuture<qint64> join(const QString& key, const Start& start);

  // Whether a call for `key` is under way.
  [[nodiscard]] bool pending(const QString& key) const;

 private:
  struct State;
  // Shared with the completions, which may outlive this object.
  std::shared_ptr<State> state_;
};

}  // namespace pv
