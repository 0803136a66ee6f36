#include "ui/cloud/parts/queued_call.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace pv {

QueuedCall::QueuedCall(QObject* owner, std::function<void()> call) : owner_(owner), call_(std::move(call)) {}

void QueuedCall::request() {
  if (queued_) return;
  queued_ = true;
  // Queued on the owner: never delivered once it is gone.
  QMetaObject::invokeMethod(
      owner_,
      [this] {
        queued_ = false;
        call_();
      },
      Qt::QueuedConnection);
}

}  // namespace pv
