#include "app/state/google_desktop_sign_in.h"

#include <QDebug>

namespace pv {
namespace {

std::string exceptionText(GoogleSignInFailure failure, const std::optional<QString>& error) {
  QString text = QStringLiteral("GoogleSignInException(") + googleSignInFailureName(failure);
  if (error) text += QStringLiteral(", ") + *error;
  return (text + QLatin1Char(')')).toStdString();
}

}  // namespace

QDebug operator<<(QDebug debug, const DesktopGoogleTokens&) {
  const QDebugStateSaver saver(debug);
  debug.nospace() << "DesktopGoogleTokens()";
  return debug;
}

QString googleSignInFailureName(GoogleSignInFailure failure) {
  switch (failure) {
    case GoogleSignInFailure::cancelled:
      return QStringLiteral("cancelled");
    case GoogleSignInFailure::denied:
      return QStringLiteral("denied");
    case GoogleSignInFailure::timedOut:
      return QStringLiteral("timedOut");
    case GoogleSignInFailure::network:
      return QStringLiteral("network");
    case GoogleSignInFailure::exchange:
      return QStringLiteral("exchange");
    case GoogleSignInFailure::listen:
      return QStringLiteral("listen");
  }
  return QStringLiteral("unknown");
}

GoogleSignInException::GoogleSignInException(GoogleSignInFailure failure, std::optional<QString> error)
    : Error(exceptionText(failure, error)), failure_(failure), error_(std::move(error)) {}

GoogleSignInAttempt::~GoogleSignInAttempt() = default;
GoogleDesktopSignIn::~GoogleDesktopSignIn() = default;

}  // namespace pv
