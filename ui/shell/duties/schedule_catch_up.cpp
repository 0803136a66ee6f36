#include "app/state/state_container.h"
#include "ui/shell/duties/schedule_catch_up.h"

namespace pv {

const ComputedProvider<std::shared_ptr<ScheduleCatchUp>> scheduleCatchUpProvider(
    QStringLiteral("scheduleCatchUpProvider"),
    [](Ref&) -> std::shared_ptr<ScheduleCatchUp> { return std::make_shared<ScheduleCatchUpRunner>(); });

}  // namespace pv
