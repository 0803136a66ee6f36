#include "ui/shell/shortcuts/shortcut_targets.h"

namespace pv {

const ComputedProvider<std::shared_ptr<RegisterShortcutTarget>> registerShortcutTargetProvider(
    QStringLiteral("registerShortcutTargetProvider"), [](Ref&) { return std::shared_ptr<RegisterShortcutTarget>(); });

const ComputedProvider<AccountSortBy> accountSortByProvider(QStringLiteral("accountSortByProvider"),
                                                            [](Ref&) { return AccountSortBy::myOrder; });

}  // namespace pv
