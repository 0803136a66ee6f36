#include "app/state/register_window.h"

namespace pv {

const ComputedProvider<RegisterWindow> registerWindowPolicyProvider(QStringLiteral("registerWindowPolicyProvider"),
                                                                    [](Ref&) { return RegisterWindow{}; });

}  // namespace pv
