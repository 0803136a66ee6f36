#include "split/cloud/split_share_settings.h"

#ifndef PV_SPLIT_INVITE_FUNCTION_URL
#define PV_SPLIT_INVITE_FUNCTION_URL ""
#endif
#ifndef PV_SPLIT_INVITE_WEB_URL
#define PV_SPLIT_INVITE_WEB_URL ""
#endif
#ifndef PV_SPLIT_CLAIM_FUNCTION_URL
#define PV_SPLIT_CLAIM_FUNCTION_URL ""
#endif
#ifndef PV_RELEASE_BUILD
#define PV_RELEASE_BUILD 0
#endif

namespace pv {
namespace {

std::optional<QUrl> usable(const QString& text, bool allowLoopbackHttp) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment() || url.hasQuery()) {
    return std::nullopt;
  }
  const bool https = url.scheme() == QStringLiteral("https");
  const bool loopback =
      allowLoopbackHttp && url.scheme() == QStringLiteral("http") && url.host() == QStringLiteral("127.0.0.1");
  if (!https && !loopback) return std::nullopt;
  return url;
}

}  // namespace

SplitShareSettings SplitShareSettings::ofBuild() {
  SplitShareSettings settings{QStringLiteral(PV_SPLIT_INVITE_FUNCTION_URL), QStringLiteral(PV_SPLIT_INVITE_WEB_URL),
                              PV_RELEASE_BUILD == 0};
  if (!settings.allowLoopbackHttp) return settings;
  if (qEnvironmentVariableIsSet("PV_SPLIT_INVITE_FUNCTION_URL")) {
    settings.inviteFunctionUrl = qEnvironmentVariable("PV_SPLIT_INVITE_FUNCTION_URL");
  }
  if (qEnvironmentVariableIsSet("PV_SPLIT_INVITE_WEB_URL")) {
    settings.inviteWebUrl = qEnvironmentVariable("PV_SPLIT_INVITE_WEB_URL");
  }
  return settings;
}

std::optional<QUrl> SplitShareSettings::usableInviteFunction() const {
  return usable(inviteFunctionUrl, allowLoopbackHttp);
}

std::optional<QString> SplitShareSettings::usableInviteWeb() const {
  const std::optional<QUrl> url = usable(inviteWebUrl, allowLoopbackHttp);
  if (!url) return std::nullopt;
  return url->toString(QUrl::FullyEncoded);
}

SplitClaimSettings SplitClaimSettings::ofBuild() {
  SplitClaimSettings settings{QStringLiteral(PV_SPLIT_CLAIM_FUNCTION_URL), PV_RELEASE_BUILD == 0};
  if (settings.allowLoopbackHttp && qEnvironmentVariableIsSet("PV_SPLIT_CLAIM_FUNCTION_URL")) {
    settings.claimFunctionUrl = qEnvironmentVariable("PV_SPLIT_CLAIM_FUNCTION_URL");
  }
  return settings;
}

std::optional<QUrl> SplitClaimSettings::usableClaimFunction() const { return usable(claimFunctionUrl, allowLoopbackHttp); }

}  // namespace pv
