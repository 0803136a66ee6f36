#include "ui/shell/topbar/reduce_motion.h"

#include "app/preferences/document_preferences.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"

namespace pv {

bool ReduceMotion::build(Ref& ref) {
  try {
    return ref.watch(platformPreferencesProvider)->boolean(QString::fromLatin1(kReduceMotionPreference)).value_or(false);
  } catch (...) {
    return false;
  }
}

void ReduceMotion::set(bool on) {
  setState(on);
  try {
    container().read(platformPreferencesProvider)->setBoolean(QString::fromLatin1(kReduceMotionPreference), on);
  } catch (...) {
    // Kept for this run only.
  }
}

const ControllerProvider<ReduceMotion> reduceMotionProvider(QStringLiteral("reduceMotionProvider"),
                                                            [] { return std::make_unique<ReduceMotion>(); });

}  // namespace pv
