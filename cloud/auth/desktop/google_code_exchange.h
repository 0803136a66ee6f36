// The code exchange of the browser sign-in: the maker's cloud function
// turns the authorisation code and the PKCE verifier into Google tokens.
// No authorisation header: nobody is signed in yet. The 30 s limit runs on
// the given clock. UI thread; the future finishes there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

#include "app/state/google_desktop_sign_in.h"

class QNetworkAccessManager;

namespace pv {

class Clock;

inline constexpr std::chrono::seconds kExchangeTimeout{30};
// An answer past this is no token answer.
inline constexpr qint64 kMaxExchangeAnswerBytes = 64 * 1024;
inline constexpr const char* kExchangeFunctionPath = "/ExchangeGoogleDesktopCode";

// The tokens of a 200 answer whose "idToken" is a non-empty text (the
// access token only when non-empty); anything else throws
// GoogleSignInException(exchange) with exchangeErrorOf(body).
[[nodiscard]] DesktopGoogleTokens readExchangeAnswer(int status, const QByteArray& body);
// The body's "error" when it is a text matching ^[a-z0-9_]{1,64}$, else
// "unknown": a free text could carry anything to a log.
[[nodiscard]] QString exchangeErrorOf(const QByteArray& body);

// POSTs {"code", "codeVerifier", "redirectUri"} as JSON. No answer within
// kExchangeTimeout, a connection or client failure: GoogleSignInException
// (network); other failures pass on.
[[nodiscard]] QFuture<DesktopGoogleTokens> exchangeGoogleCode(QNetworkAccessManager& network,
                                                              std::shared_ptr<Clock> clock, const QString& code,
                                                              const QString& verifier, const QString& redirectUri,
                                                              const QUrl& endpoint);

}  // namespace pv
