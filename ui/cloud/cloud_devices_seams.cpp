#include "ui/cloud/cloud_devices_seams.h"

namespace pv {

const ComputedProvider<CloudDevicesSeams> cloudDevicesSeamsProvider(QStringLiteral("cloudDevicesSeamsProvider"),
                                                                    [](Ref&) { return CloudDevicesSeams{}; });

}  // namespace pv
