#include "app/state/sign_in_services.h"

#include <QHash>
#include <QSet>

namespace pv {

AuthService::~AuthService() = default;
SignInActions::~SignInActions() = default;
AccountBasics::~AccountBasics() = default;
ProviderAccountActions::~ProviderAccountActions() = default;
SecondFactorActions::~SecondFactorActions() = default;
FirebaseAuthActions::~FirebaseAuthActions() = default;

bool operator==(const AuthSession& a, const AuthSession& b) {
  if (a.uid != b.uid || a.email != b.email || a.emailVerified != b.emailVerified || a.endedReason != b.endedReason) {
    return false;
  }
  const QSet<QString> left(a.providerIds.begin(), a.providerIds.end());
  const QSet<QString> right(b.providerIds.begin(), b.providerIds.end());
  return left == right;
}

std::size_t qHash(const AuthSession& session, std::size_t seed) noexcept {
  std::size_t providers = 0;
  const QSet<QString> distinct(session.providerIds.begin(), session.providerIds.end());
  for (const QString& id : distinct) providers ^= ::qHash(id);  // order-independent
  return qHashMulti(seed, session.uid.value_or(QString()), session.uid.has_value(), session.email.value_or(QString()),
                    session.email.has_value(), session.emailVerified,
                    session.endedReason.has_value() ? static_cast<int>(*session.endedReason) + 1 : 0, providers);
}

QFuture<std::optional<QString>> StubAuthService::freshIdToken() {
  return QtFuture::makeReadyFuture(std::optional<QString>());
}

QFuture<std::optional<QString>> StubAuthService::forceFreshIdToken() {
  return QtFuture::makeReadyFuture(std::optional<QString>());
}

std::function<QFuture<void>()> signOutActionFor(const std::shared_ptr<SignInActions>& actions) {
  if (!actions) return nullptr;
  return [actions] { return actions->signOut(); };
}

}  // namespace pv
