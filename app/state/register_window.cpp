#include "app/state/register_window.h"
#include "app/state/state_container.h"

namespace pv {

QString RegisterWindow::toString() const {
  if (!since.has_value()) return QStringLiteral("RegisterWindow.unbounded");
  return QStringLiteral("RegisterWindow.since(") + since->toString(Qt::ISODate) + u')';
}

const ComputedProvider<RegisterWindow> registerWindowPolicyProvider(QStringLiteral("registerWindowPolicyProvider"),
                                                                    [](Ref&) { return RegisterWindow{}; });

}  // namespace pv
