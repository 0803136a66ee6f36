#include "ui/shell/welcome/onboarding_services.h"

#include "app/state/state_container.h"
#include "core/clock.h"

namespace pv {

const ComputedProvider<std::shared_ptr<Clock>> onboardingClockProvider(
    QStringLiteral("onboardingClock"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

}  // namespace pv
