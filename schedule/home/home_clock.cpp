#include "schedule/home/home_clock.h"

#include "app/state/state_container.h"
#include "core/clock.h"

namespace pv {

const ComputedProvider<std::shared_ptr<Clock>> homeClockProvider(
    QStringLiteral("homeClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

}  // namespace pv
