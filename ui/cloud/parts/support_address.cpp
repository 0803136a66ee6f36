#include "ui/cloud/parts/support_address.h"

// Given to this file alone by the build, so a new address rebuilds one unit.
#ifndef PV_SUPPORT_EMAIL
#error "PV_SUPPORT_EMAIL is set by ui/cloud/CMakeLists.txt"
#endif

namespace pv {

QString supportEmailAddress() { return QString::fromUtf8(PV_SUPPORT_EMAIL); }

}  // namespace pv
