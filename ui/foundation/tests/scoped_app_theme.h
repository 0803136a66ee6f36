// A screen test's application in the application's theme, as the root
// applies it: the palette and the AppStyle for the scope's life, the look
// before put back after.
#pragma once

#include "ui/foundation/design/app_look.h"

namespace pv::testsupport {

class ScopedAppTheme {
 public:
  explicit ScopedAppTheme(const AppTheme& theme) : before_(installAppTheme(theme)) {}
  ~ScopedAppTheme() { restoreAppLook(before_); }
  ScopedAppTheme(const ScopedAppTheme&) = delete;
  ScopedAppTheme& operator=(const ScopedAppTheme&) = delete;

 private:
  AppLook before_;
};

}  // namespace pv::testsupport
