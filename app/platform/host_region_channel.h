// The region reader over the host's "pennyvane/region" channel: a host
// without a handler is RegionChannelMissing, an error reply
// RegionChannelPlatformError. Its futures finish on the UI thread.
#pragma once

#include <memory>

#include "app/preferences/system_region.h"

namespace pv {

class MethodChannel;

// Over `channel`, which must outlive it.
[[nodiscard]] std::unique_ptr<RegionChannel> regionChannelOver(MethodChannel& channel);

}  // namespace pv
