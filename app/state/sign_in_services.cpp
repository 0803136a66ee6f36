#include "app/state/sign_in_services.h"

namespace pv {

AuthService::~AuthService() = default;
SignInActions::~SignInActions() = default;
AccountBasics::~AccountBasics() = default;
ProviderAccountActions::~ProviderAccountActions() = default;
SecondFactorActions::~SecondFactorActions() = default;
FirebaseAuthActions::~FirebaseAuthActions() = default;

QFuture<std::optional<QString>> StubAuthService::forceFreshIdToken() {
  return QtFuture::makeReadyFuture(std::optional<QString>());
}

std::function<QFuture<void>()> signOutActionFor(const std::shared_ptr<SignInActions>& actions) {
  if (!actions) return nullptr;
  return [actions] { return actions->signOut(); };
}

}  // namespace pv
