#include "composition/lifecycle_feed.h"

#include <QGuiApplication>

namespace pv {

AppLifecycleState lifecycleStateOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
  }
  return AppLifecycleState::inactive;
}

void feedAppLifecycle(QObject* context, std::shared_ptr<AppLifecycle> lifecycle) {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr || !lifecycle) return;
  QObject::connect(application, &QGuiApplication::applicationStateChanged, context,
                   [lifecycle = std::move(lifecycle)](Qt::ApplicationState state) {
                     lifecycle->report(lifecycleStateOf(state));
                   });
}

}  // namespace pv
