#include "cloud/keys/stores/user_queue.h"

#include <map>

namespace pv::user_queue_detail {

QFuture<void> exchangeTail(const QString& userUid, QFuture<void> next) {
  static std::map<QString, QFuture<void>> tails;  // the application's thread only
  auto found = tails.find(userUid);
  if (found == tails.end()) {
    tails.emplace(userUid, std::move(next));
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> before = std::move(found->second);
  found->second = std::move(next);
  return before;
}

}  // namespace pv::user_queue_detail
