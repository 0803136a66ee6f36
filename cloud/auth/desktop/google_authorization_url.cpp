#include "cloud/auth/desktop/google_authorization_url.h"

#include <QStringList>

namespace pv {

QUrl googleAuthorizationUrl(const GoogleAuthorizationClient& client, const QString& challenge,
                            const std::optional<QString>& loginHint, const QString& redirectUri,
                            const QString& state) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(client.host);
  url.setPath(QStringLiteral("/o/oauth2/v2/auth"));
  // Every value fully encoded: a "+" left as it is would reach the page as
  // a space, and a "&" or "=" would cut the value.
  QStringList query;
  const auto add = [&query](const QString& name, const QString& value) {
    query.append(name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
  };
  add(QStringLiteral("response_type"), QStringLiteral("code"));
  add(QStringLiteral("client_id"), client.clientId);
  add(QStringLiteral("redirect_uri"), redirectUri);
  add(QStringLiteral("scope"), QStringLiteral("openid email"));
  add(QStringLiteral("code_challenge"), challenge);
  add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  add(QStringLiteral("state"), state);
  add(QStringLiteral("prompt"), QStringLiteral("select_account"));
  if (loginHint && !loginHint->isEmpty()) add(QStringLiteral("login_hint"), *loginHint);
  url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
  return url;
}

}  // namespace pv
