#include "documents/lock/target_hold.h"

#include <QString>

#include "documents/lock/document_locked_exception.h"

namespace pv {

void refuseHeldTarget(const QString& path, TargetHold hold) {
  switch (hold) {
    case TargetHold::free:
      return;
    case TargetHold::held:
      throw DocumentLockedException(path, std::nullopt, false);
    case TargetHold::unreadable:
      throw DocumentLockUnreadableException(path);
  }
}

}  // namespace pv
