// The browser sign-in as this build has it: switched off (as it ships) it
// gives none; switched on, the flow with the build's client identifier,
// authorisation host and cloud-functions host, opening the browser through
// the opener that reports failures. UI thread.
#pragma once

#include <memory>

namespace pv {

class Clock;
class GoogleDesktopSignIn;

[[nodiscard]] bool desktopGoogleSignInBuilt() noexcept;
[[nodiscard]] std::shared_ptr<GoogleDesktopSignIn> builtGoogleDesktopFlow(std::shared_ptr<Clock> clock);

}  // namespace pv
