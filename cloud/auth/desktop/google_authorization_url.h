// The address of Google's authorisation page for one browser sign-in.
// Stateless; safe on any thread.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pv {

// The build's side of the authorisation: the desktop application's client
// identifier and the host of the authorisation page.
struct GoogleAuthorizationClient {
  QString clientId;
  QString host;
};

// https://host/o/oauth2/v2/auth with response_type, client_id, redirect_uri,
// scope, code_challenge, code_challenge_method, state and prompt in that
// order, then login_hint when one is given and not empty.
[[nodiscard]] QUrl googleAuthorizationUrl(const GoogleAuthorizationClient& client, const QString& challenge,
                                          const std::optional<QString>& loginHint, const QString& redirectUri,
                                          const QString& state);

}  // namespace pv
