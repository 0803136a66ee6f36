// The identity provider's operations of the sign-in actions, and its
// second-factor calls, over the REST sign-in client: each is one or two of
// its calls. A sign-in or re-authentication that meets a second-factor
// challenge asks the code prompt for a code. A transport failure
// (no network, a time-out) arrives as the provider's
// "network-request-failed"; every other failure as the client gives it.
// UI thread only.
#pragma once

#include <QFuture>

#include <functional>
#include <memory>

#include "app/state/sign_in_services.h"
#include "cloud/auth/firebase_second_factor_actions.h"

namespace pv {

class RestAuthService;

class RestAuthActions final : public FirebaseAuthActions, public SecondFactorCalls {
 public:
  // `userSignOut` is the service's own flag; without a prompt a challenge
  // ends cancelled at once.
  RestAuthActions(std::shared_ptr<RestAuthService> auth, std::shared_ptr<UserInitiatedSignOut> userSignOut,
                  SecondFactorPrompt prompt = {});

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

  [[nodiscard]] bool signedIn() const override;
  [[nodiscard]] QFuture<TotpSecret> generateTotpSecret() override;
  [[nodiscard]] QFuture<void> enrollTotp(const std::shared_ptr<const SecretBytes>& handle, const QString& code,
                                         const QString& displayName) override;
  [[nodiscard]] QFuture<QList<IdentityFactor>> enrolledFactors() override;
  [[nodiscard]] QFuture<void> unenroll(const QString& enrollmentId) override;

 private:
  // Runs one provider call that may meet a second-factor challenge.
  [[nodiscard]] QFuture<void> challenged(const std::function<QFuture<void>()>& call) const;
  // Marks the user's own sign-out, runs the call, clears the mark on failure.
  QFuture<void> marked(const std::function<QFuture<void>()>& call);

  std::shared_ptr<RestAuthService> auth_;
  std::shared_ptr<UserInitiatedSignOut> userSignOut_;
  SecondFactorPrompt prompt_;
};

}  // namespace pv
