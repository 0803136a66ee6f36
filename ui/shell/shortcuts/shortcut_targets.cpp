#include "ui/shell/shortcuts/shortcut_targets.h"

namespace pv {

const ComputedProvider<std::shared_ptr<RegisterShortcutTarget>> registerShortcutTargetProvider(
    QStringLiteral("registerShortcutTargetProvider"), [](Ref&) { return std::shared_ptr<RegisterShortcutTarget>(); });

}  // namespace pv
