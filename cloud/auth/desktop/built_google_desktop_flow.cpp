#include "cloud/auth/desktop/built_google_desktop_flow.h"

#include "app/platform/launch_url.h"
#include "cloud/store/cloud_functions.h"
#include "cloud/auth/desktop/google_code_exchange.h"
#include "cloud/auth/desktop/loopback_google_sign_in.h"

#ifndef PV_DESKTOP_GOOGLE_SIGN_IN
#define PV_DESKTOP_GOOGLE_SIGN_IN 0
#define PV_GOOGLE_DESKTOP_CLIENT_ID ""
#define PV_GOOGLE_AUTHORIZATION_HOST ""
#endif

namespace pv {

bool desktopGoogleSignInBuilt() noexcept { return PV_DESKTOP_GOOGLE_SIGN_IN != 0; }

std::shared_ptr<GoogleDesktopSignIn> builtGoogleDesktopFlow(std::shared_ptr<Clock> clock) {
  if (!desktopGoogleSignInBuilt()) return nullptr;
  GoogleDesktopFlowSettings settings;
  settings.client = {QStringLiteral(PV_GOOGLE_DESKTOP_CLIENT_ID), QStringLiteral(PV_GOOGLE_AUTHORIZATION_HOST)};
  settings.exchangeEndpoint =
      cloudFunctionUrl(builtCloudFunctionsBase(), QString::fromLatin1(kExchangeFunctionPath).mid(1));
  return std::make_shared<LoopbackGoogleDesktopSignIn>(
      std::move(settings), [](const QString& url) { return launchUrlReportingFailure(url); }, std::move(clock));
}

}  // namespace pv
