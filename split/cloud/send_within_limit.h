// One send of a cloud function bounded in time on a clock. UI thread.
#pragma once

#include <QFuture>

#include <chrono>

#include "network/http_exchange.h"

namespace pv {

class Clock;

// The exchange's outcome, or a TimeoutException once `limit` has passed on
// the clock; the late exchange is cancelled, which aborts it.
[[nodiscard]] QFuture<HttpResponse> withinLimit(QFuture<HttpResponse> exchange, Clock& clock, std::chrono::seconds limit);

// The failure's own words, for a diagnostic line.
[[nodiscard]] QString failureText(const std::exception_ptr& failure);

}  // namespace pv
