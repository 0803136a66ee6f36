#include "split/cloud/send_within_limit.h"

#include <utility>

#include "core/resilience.h"
#include "core/future_limit.h"

namespace pv {

QFuture<HttpResponse> withinLimit(QFuture<HttpResponse> exchange, Clock& clock, std::chrono::seconds limit) {
  return boundedOn(clock, std::move(exchange), limit, LateFuture::cancel);
}

QString failureText(const std::exception_ptr& failure) { return errorText(failure); }

}  // namespace pv
