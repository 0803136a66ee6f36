// Actions over a screen that a later part of the application provides: each
// value is a no-op until start-up puts the real one in its place. UI thread
// only.
#pragma once

#include <functional>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

// An action over a screen (a page, the shell, or its window).
using ScreenAction = std::function<void(QWidget* over)>;

// Shows the sign-in dialog over the given screen.
extern const ComputedProvider<ScreenAction> showSignInDialogProvider;

}  // namespace pv
