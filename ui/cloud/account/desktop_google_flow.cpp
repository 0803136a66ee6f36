#include "ui/cloud/account/desktop_google_flow.h"

#include <QPointer>
#include <QPromise>

#include "core/future_watch.h"
#include "ui/cloud/account/google_waiting_dialog.h"
#include "ui/foundation/design/dialog_placement.h"

namespace pv {
namespace {

QString orFallback(const std::optional<QString>& email, const char* fallback) {
  return email && !email->isEmpty() ? *email : QString::fromUtf8(fallback);
}

}  // namespace

std::exception_ptr desktopGoogleFlowFailure(const std::exception_ptr& attemptFailure) {
  try {
    std::rethrow_exception(attemptFailure);
  } catch (const GoogleSignInException& error) {
    switch (error.failure()) {
      // Listening failed before the dialog showed; it cannot end an attempt.
      case GoogleSignInFailure::cancelled:
      case GoogleSignInFailure::denied:
      case GoogleSignInFailure::listen:
        return std::make_exception_ptr(ProviderFlowCancelled());
      case GoogleSignInFailure::network:
        return std::make_exception_ptr(
            SignInActionException(SignInFailureReason::network, QStringLiteral("google-exchange")));
      case GoogleSignInFailure::exchange:
      case GoogleSignInFailure::timedOut:
        return std::make_exception_ptr(SignInActionException(
            SignInFailureReason::unknown,
            QStringLiteral("google-exchange:") + error.error().value_or(googleSignInFailureName(error.failure()))));
    }
  } catch (...) {
  }
  return attemptFailure;
}

QFuture<GoogleTokens> runDesktopGoogleFlow(QWidget* context, const std::shared_ptr<GoogleDesktopSignIn>& flow,
                                           const std::optional<QString>& loginHint) {
  if (!flow) throw ArgumentError("flow", "must be given");
  std::shared_ptr<GoogleSignInAttempt> attempt;
  try {
    attempt = flow->begin(loginHint);
  } catch (const GoogleSignInException&) {
    return QtFuture::makeExceptionalFuture<GoogleTokens>(
        std::make_exception_ptr(SignInActionException(SignInFailureReason::unknown, QStringLiteral("google-listen"))));
  } catch (...) {
    return QtFuture::makeExceptionalFuture<GoogleTokens>(std::current_exception());
  }
  auto* dialog = new GoogleWaitingDialog(attempt, dialogParent(context));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();

  auto promise = std::make_shared<QPromise<GoogleTokens>>();
  promise->start();
  QFuture<GoogleTokens> result = promise->future();
  // The attempt lives until it has ended: its 300 s limit sees to that.
  whenFinished(attempt->result(), [promise, attempt](const QFuture<DesktopGoogleTokens>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      promise->setException(desktopGoogleFlowFailure(failure));
    } else if (holdsValue(ended)) {
      const DesktopGoogleTokens tokens = ended.result();
      promise->addResult(GoogleTokens{tokens.idToken, tokens.accessToken});
    } else {
      promise->setException(std::make_exception_ptr(ProviderFlowCancelled()));
    }
    promise->finish();
  });
  return result;
}

QString googleAccountExistsLine(const std::optional<QString>& email) {
  return QStringLiteral("An Pennyvane account already uses ") + orFallback(email, "your email address") +
         QStringLiteral(". Sign in the way you did before.");
}

QString googleDifferentAccountLine(const std::optional<QString>& email) {
  return QStringLiteral("That's a different Google account. Choose ") + orFallback(email, "your own account") +
         QStringLiteral(", then try again.");
}

}  // namespace pv
