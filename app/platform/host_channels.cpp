#include "app/platform/host_channels.h"

#include "app/platform/method_channel.h"
#include "app/state/state_container.h"

namespace pv {

void HostChannels::add(MethodChannel& channel) {
  byName_.insert(channel.name(), &channel);
}

MethodChannel* HostChannels::find(const QString& name) const {
  return byName_.value(name, nullptr);
}

const ComputedProvider<HostChannels> hostChannelsProvider(QStringLiteral("hostChannelsProvider"),
                                                          [](Ref&) { return HostChannels(); });

}  // namespace pv
