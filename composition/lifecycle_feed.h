// The platform's application state as the application's lifecycle: active,
// inactive, hidden and suspended become resumed, inactive, hidden and
// paused. Start-up feeds the state graph's AppLifecycle with it; whatever
// acts on a return to the foreground observes that.
#pragma once

#include <Qt>

#include <memory>

#include "app/state/app_lifecycle.h"

class QObject;

namespace pv {

[[nodiscard]] AppLifecycleState lifecycleStateOf(Qt::ApplicationState state);

// Reports every later change of the application's state to `lifecycle`
// while `context` lives. Nothing without a QGuiApplication.
void feedAppLifecycle(QObject* context, std::shared_ptr<AppLifecycle> lifecycle);

}  // namespace pv
