#include "app/state/session_state.h"

#include "app/state/state_container.h"
#include "core/clock.h"
#include "app/state/platform_values.h"

namespace pv {
namespace {

template <class Base, class Actions>
std::shared_ptr<Base> as(const std::shared_ptr<Actions>& actions) {
  return std::dynamic_pointer_cast<Base>(actions);
}

bool foreground(std::optional<AppLifecycleState> state) {
  return !state.has_value() || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive;
}

}  // namespace

const ComputedProvider<std::shared_ptr<AuthService>> authServiceProvider(
    QStringLiteral("authServiceProvider"),
    [](Ref&) -> std::shared_ptr<AuthService> { return std::make_shared<StubAuthService>(); });

const ComputedProvider<std::shared_ptr<UserInitiatedSignOut>> userInitiatedSignOutProvider(
    QStringLiteral("userInitiatedSignOutProvider"), [](Ref&) { return std::make_shared<UserInitiatedSignOut>(); });

const EventStreamProvider<AuthSession> authSessionProvider(QStringLiteral("authSessionProvider"),
                                                           [](Ref& ref) -> EventSource<AuthSession> {
                                                             if (ref.watch(captureTargetProvider).has_value()) {
                                                               return singleEvent(AuthSession{});
                                                             }
                                                             return ref.watch(authServiceProvider)->watch();
                                                           });

const ComputedProvider<std::optional<QString>> currentUserUidProvider(
    QStringLiteral("currentUserUidProvider"), [](Ref& ref) -> std::optional<QString> {
      const AuthSession* session = ref.watch(authSessionProvider).dataOrNull();
      return session ? session->uid : std::nullopt;
    });

const ComputedProvider<std::optional<QString>> currentUserEmailProvider(
    QStringLiteral("currentUserEmailProvider"), [](Ref& ref) -> std::optional<QString> {
      const AuthSession* session = ref.watch(authSessionProvider).dataOrNull();
      return session ? session->email : std::nullopt;
    });

const ComputedProvider<std::shared_ptr<SignInActions>> signInActionsProvider(
    QStringLiteral("signInActionsProvider"), [](Ref&) { return std::shared_ptr<SignInActions>(); });

const ComputedProvider<std::shared_ptr<AccountBasics>> accountBasicsProvider(
    QStringLiteral("accountBasicsProvider"),
    [](Ref& ref) { return as<AccountBasics>(ref.watch(signInActionsProvider)); });

const ComputedProvider<std::shared_ptr<FirebaseAuthActions>> devAuthActionsProvider(
    QStringLiteral("devAuthActionsProvider"), [](Ref&) { return std::shared_ptr<FirebaseAuthActions>(); });

const ComputedProvider<QString> devCloudProjectIdProvider(QStringLiteral("devCloudProjectIdProvider"),
                                                          [](Ref&) { return QString(); });

const ComputedProvider<std::shared_ptr<SignInActions>> accountDeletionActionsProvider(
    QStringLiteral("accountDeletionActionsProvider"), [](Ref& ref) -> std::shared_ptr<SignInActions> {
      if (std::shared_ptr<SignInActions> actions = ref.watch(signInActionsProvider)) return actions;
      if (std::shared_ptr<FirebaseAuthActions> dev = ref.watch(devAuthActionsProvider)) {
        return std::make_shared<FirebaseSignInActions>(std::move(dev));
      }
      return nullptr;
    });

const ComputedProvider<std::shared_ptr<ProviderAccountActions>> providerAccountActionsProvider(
    QStringLiteral("providerAccountActionsProvider"),
    [](Ref& ref) { return as<ProviderAccountActions>(ref.watch(accountDeletionActionsProvider)); });

const ComputedProvider<std::shared_ptr<SecondFactorActions>> secondFactorActionsProvider(
    QStringLiteral("secondFactorActionsProvider"), [](Ref&) { return std::shared_ptr<SecondFactorActions>(); });

const ComputedProvider<std::shared_ptr<GoogleDesktopSignIn>> desktopGoogleFlowProvider(
    QStringLiteral("desktopGoogleFlowProvider"), [](Ref&) { return std::shared_ptr<GoogleDesktopSignIn>(); });

const ComputedProvider<std::optional<SyncIdentityBindingResult>> syncIdentityBindingResultProvider(
    QStringLiteral("syncIdentityBindingResultProvider"),
    [](Ref&) { return std::optional<SyncIdentityBindingResult>(); });

const ComputedProvider<std::shared_ptr<AppLifecycle>> appLifecycleProvider(
    QStringLiteral("appLifecycleProvider"), [](Ref&) { return std::make_shared<AppLifecycle>(); });

const ComputedProvider<std::shared_ptr<Clock>> sessionRevalidatorClockProvider(
    QStringLiteral("sessionRevalidatorClockProvider"),
    [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<SessionRevalidator>> sessionRevalidatorProvider(
    QStringLiteral("sessionRevalidatorProvider"), [](Ref& ref) {
      std::shared_ptr<Clock> clock = ref.read(sessionRevalidatorClockProvider);
      if (!clock) clock = std::make_shared<SystemClock>();
      StateContainer& container = ref.container();
      auto revalidator = std::make_shared<SessionRevalidator>(
          [&container] { return container.read(authServiceProvider); }, std::move(clock),
          ref.read(appLifecycleProvider));
      const std::weak_ptr<SessionRevalidator> weak = revalidator;
      ref.listen(authSessionProvider, [weak](const AsyncValue<AuthSession>* previous, const AsyncValue<AuthSession>& next) {
        const AuthSession* now = next.dataOrNull();
        const AuthSession* before = previous ? previous->dataOrNull() : nullptr;
        const bool signedIn = now != nullptr && now->uid.has_value();
        const bool wasSignedIn = before != nullptr && before->uid.has_value();
        if (signedIn && !wasSignedIn) {
          if (const std::shared_ptr<SessionRevalidator> alive = weak.lock()) (void)alive->check();
        }
      });
      revalidator->start();
      ref.onDispose([weak] {
        if (const std::shared_ptr<SessionRevalidator> alive = weak.lock()) alive->stop();
      });
      (void)revalidator->check();
      return revalidator;
    });

bool AppForeground::build(Ref& ref) {
  const std::shared_ptr<AppLifecycle> lifecycle = ref.read(appLifecycleProvider);
  const std::uint64_t id = lifecycle->addObserver([this](AppLifecycleState state) { setState(foreground(state)); });
  ref.onDispose([lifecycle, id] { lifecycle->removeObserver(id); });
  return foreground(lifecycle->state());
}

const ControllerProvider<AppForeground> appForegroundProvider(QStringLiteral("appForegroundProvider"),
                                                              [] { return std::make_unique<AppForeground>(); });

}  // namespace pv
