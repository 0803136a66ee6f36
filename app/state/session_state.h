// The state graph's sign-in values, the session revalidator and the
// foreground flag. Start-up overrides the service and the actions when the
// cloud app initialised; otherwise the session is always signed out and the
// action values are none.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "app/state/app_lifecycle.h"
#include "app/state/controller.h"
#include "app/state/event_stream.h"
#include "app/state/session_revalidator.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_fwd.h"

namespace pv {

class Clock;

extern const ComputedProvider<std::shared_ptr<AuthService>> authServiceProvider;
// The one flag of the user's own sign-outs, shared by the auth service and
// the sign-in operations; start-up puts the service's in place.
extern const ComputedProvider<std::shared_ptr<UserInitiatedSignOut>> userInitiatedSignOutProvider;
// One signed-out session while a capture target is set; otherwise the
// service's sessions.
extern const EventStreamProvider<AuthSession> authSessionProvider;
extern const ComputedProvider<std::optional<QString>> currentUserUidProvider;
extern const ComputedProvider<std::optional<QString>> currentUserEmailProvider;
extern const ComputedProvider<std::shared_ptr<SignInActions>> signInActionsProvider;
extern const ComputedProvider<std::shared_ptr<AccountBasics>> accountBasicsProvider;
extern const ComputedProvider<std::shared_ptr<FirebaseAuthActions>> devAuthActionsProvider;
// The development cloud project a development run signs in to; empty
// unless start-up names one.
extern const ComputedProvider<QString> devCloudProjectIdProvider;
extern const ComputedProvider<std::shared_ptr<SignInActions>> accountDeletionActionsProvider;
extern const ComputedProvider<std::shared_ptr<ProviderAccountActions>> providerAccountActionsProvider;
extern const ComputedProvider<std::shared_ptr<SecondFactorActions>> secondFactorActionsProvider;
// None while the browser sign-in flow is switched off, as it ships; start-up
// installs the flow when the build switches it on.
extern const ComputedProvider<std::shared_ptr<GoogleDesktopSignIn>> desktopGoogleFlowProvider;
extern const ComputedProvider<std::optional<SyncIdentityBindingResult>> syncIdentityBindingResultProvider;

// The operating system's lifecycle events; the host reports into it.
extern const ComputedProvider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;
extern const ComputedProvider<std::shared_ptr<Clock>> sessionRevalidatorClockProvider;
// Made and started once; checks once at once and on every sign-in.
extern const ComputedProvider<std::shared_ptr<SessionRevalidator>> sessionRevalidatorProvider;

// True while the application is in the foreground (also while inactive, and
// before the platform has said anything).
class AppForeground final : public Controller<bool> {
 public:
  bool build(Ref& ref) override;
};
extern const ControllerProvider<AppForeground> appForegroundProvider;

}  // namespace pv
