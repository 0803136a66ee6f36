// Whether to onboard the open document, and the onboarding itself: the
// chooser, then the encryption offer, then the spotlight tour. A document
// is onboarded once: its marker is stored before the chooser shows, so that
// quitting while it shows does not bring it back. Its future finishes on the
// application's thread, from its event loop.
#pragma once

#include <QFuture>

#include "documents/post_open/onboarding_marker.h"

class QWidget;

namespace pv {

class StateContainer;

inline constexpr const char* kOnboardingMarkerStep = "onboarding: setSetting(onboardingCompleted)";

// For the open document that has never been onboarded and has no accounts,
// while `shell` is alive and visible: stores the marker (a bounded step:
// onboardingClockProvider, 20 s), shows the chooser over the window of
// `shell` and waits for it to close, then runs the encryption offer and the
// tour, each only while `shell` is still shown. Finishes once the last of
// them has closed; fails when the setting or the accounts cannot be read (a
// failed marker write is only logged). UI thread; `container` must outlive
// the future.
[[nodiscard]] QFuture<void> maybeShowOnboarding(QWidget* shell, StateContainer& container);

}  // namespace pv
