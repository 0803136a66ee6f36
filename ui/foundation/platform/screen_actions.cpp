#include "app/state/state_container.h"
#include "ui/foundation/platform/screen_actions.h"

namespace pv {

const ComputedProvider<ScreenAction> showSignInDialogProvider(QStringLiteral("showSignInDialogProvider"), [](Ref&) {
  return ScreenAction([](QWidget*) {});
});

}  // namespace pv
