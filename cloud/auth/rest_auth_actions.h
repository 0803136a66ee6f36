// The identity provider's operations of the sign-in actions over the REST
// sign-in client: each is one or two of its calls. A transport failure
// (no network, a time-out) arrives as the provider's
// "network-request-failed"; every other failure as the client gives it.
// UI thread only.
#pragma once

#include <QFuture>

#include <functional>
#include <memory>

#include "app/state/sign_in_services.h"

namespace pv {

class RestAuthService;

class RestAuthActions final : public FirebaseAuthActions {
 public:
  // `userSignOut` is the service's own flag.
  RestAuthActions(std::shared_ptr<RestAuthService> auth, std::shared_ptr<UserInitiatedSignOut> userSignOut);

  [[nodiscard]] QFuture<void> signInWithEmailAndPassword(const QString& email, const QString& password) override;
  [[nodiscard]] QFuture<void> registerWithEmailAndPassword(const QString& email, const QString& password) override;
  [[nodiscard]] QFuture<void> signInOrLinkWithCredential(const AuthCredential& credential) override;
  [[nodiscard]] QFuture<void> reauthenticateWithPassword(const QString& password) override;
  [[nodiscard]] QFuture<void> reauthenticateWithCredential(const AuthCredential& credential) override;
  [[nodiscard]] QFuture<void> changePassword(const QString& currentPassword, const QString& newPassword) override;
  [[nodiscard]] QFuture<void> resetPassword(const QString& email) override;
  [[nodiscard]] QFuture<void> sendEmailVerification() override;
  [[nodiscard]] QFuture<bool> checkEmailVerified() override;
  [[nodiscard]] QFuture<void> checkSessionFreshForDeletion() override;
  [[nodiscard]] QFuture<void> deleteCurrentAccount() override;
  [[nodiscard]] QFuture<void> signOut() override;
  [[nodiscard]] QFuture<RecentSignInMethod> recentSignInMethod() override;
  [[nodiscard]] QFuture<void> refreshIdToken() override;
  [[nodiscard]] std::optional<QString> currentEmail() const override;

 private:
  // Runs one provider call that may meet a second-factor challenge; for now
  // it passes the call through.
  static QFuture<void> challenged(const std::function<QFuture<void>()>& call);
  // Marks the user's own sign-out, runs the call, clears the mark on failure.
  QFuture<void> marked(const std::function<QFuture<void>()>& call);

  std::shared_ptr<RestAuthService> auth_;
  std::shared_ptr<UserInitiatedSignOut> userSignOut_;
};

}  // namespace pv
