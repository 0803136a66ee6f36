// The support e-mail address the user messages name: a setting of the build
// (PV_SUPPORT_EMAIL), the same for every message.
#pragma once

#include <QString>

namespace pv {

[[nodiscard]] QString supportEmailAddress();

}  // namespace pv
