// The change-token stream of a polling watch: on listen it runs the probe
// at once, then again `interval` after each probe that did not fail. A
// token is told when it differs from the last one told; none is no token.
// A failed probe ends the stream with its error. Cancelling stops the
// polling: a probe in flight then tells nothing and the pending timer is
// cancelled. UI thread.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "cloud/sync/record_streams.h"

namespace pv {

class Clock;

using TokenProbe = std::function<QFuture<std::optional<QString>>()>;

[[nodiscard]] ChangeTokenStream pollingTokenStream(TokenProbe probe, std::shared_ptr<Clock> clock,
                                                   std::chrono::milliseconds interval);

}  // namespace pv
