// A call that runs once from the event loop however often it is asked for
// before then, and never once its owner has gone: how the sync cards
// bring themselves up to date after a burst of watched changes. UI thread
// only.
#pragma once

#include <functional>

class QObject;

namespace pv {

class QueuedCall {
 public:
  // `owner` holds this call (as a member) and outlives every request.
  QueuedCall(QObject* owner, std::function<void()> call);
  void request();

 private:
  QObject* owner_;
  std::function<void()> call_;
  bool queued_ = false;
};

}  // namespace pv
