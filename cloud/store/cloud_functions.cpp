#include "cloud/store/cloud_functions.h"

#include <QString>

#ifndef PV_CLOUD_FUNCTIONS_BASE
#define PV_CLOUD_FUNCTIONS_BASE ""
#endif

namespace pv {

QUrl builtCloudFunctionsBase() { return QUrl(QStringLiteral(PV_CLOUD_FUNCTIONS_BASE), QUrl::StrictMode); }

bool usableCloudFunctionsBase(const QUrl& base, bool allowLoopbackHttp) noexcept {
  const bool bare = base.isValid() && !base.host().isEmpty() && base.userInfo().isEmpty() && !base.hasQuery() &&
                    !base.hasFragment();
  const bool https = base.scheme() == QStringLiteral("https");
  const bool loopback =
      allowLoopbackHttp && base.scheme() == QStringLiteral("http") && base.host() == QStringLiteral("127.0.0.1");
  return bare && (https || loopback);
}

QUrl cloudFunctionUrl(const QUrl& base, const QString& function) {
  QUrl url = base;
  QString path = url.path();
  if (!path.endsWith(u'/')) path += u'/';
  url.setPath(path + function);
  return url;
}

}  // namespace pv
