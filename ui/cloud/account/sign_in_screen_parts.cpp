#include "ui/cloud/account/sign_in_screen_parts.h"

#include <QWidget>

#include "app/state/platform_values.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/confirm_email_prompt_store.h"
#include "cloud/auth/password_breach_check.h"
#include "cloud/auth/sign_in_clock.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

SignInScreenParts SignInScreenParts::of(StateContainer& container) {
  SignInScreenParts parts;
  parts.actions = container.read(signInActionsProvider);
  parts.basics = container.read(accountBasicsProvider);
  parts.auth = container.read(authServiceProvider);
  parts.googleFlow = container.read(desktopGoogleFlowProvider);
  parts.breachCheck = container.read(passwordBreachCheckProvider);
  parts.promptStore = container.read(confirmEmailPromptStoreProvider);
  parts.clock = container.read(signInClockProvider);
  parts.lifecycle = container.read(appLifecycleProvider);
  parts.reporter = container.read(crashReporterProvider);
  parts.assetsFolder = container.read(assetsFolderProvider);
  return parts;
}

void passOnUnexpectedFailure(QWidget* screen, const std::shared_ptr<CrashReporter>& reporter,
                             const std::exception_ptr& failure) {
  if (reporter) reporter->recordError(failure, QString(), CrashReportOptions{QStringLiteral("signIn"), false});
  if (screen == nullptr) return;
  if (SnackBarHost* host = nearestSnackBarHost(screen)) {
    (void)showFailureSnackBarOnce(*host, QString::fromUtf8(kSomethingWentWrongMessage));
  }
}

}  // namespace pv
