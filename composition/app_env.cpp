#include "composition/app_env.h"

#include "database/engine/state_error.h"

#ifndef PV_CLOUD_API_KEY
#define PV_CLOUD_API_KEY ""
#define PV_CLOUD_APP_ID ""
#define PV_CLOUD_MESSAGING_SENDER_ID ""
#define PV_CLOUD_PROJECT_ID ""
#define PV_CLOUD_STORAGE_BUCKET ""
#define PV_CLOUD_BUNDLE_ID ""
#endif

#ifndef PV_CLOUD_IDENTITY_ORIGIN
#define PV_CLOUD_IDENTITY_ORIGIN ""
#define PV_CLOUD_TOKEN_ORIGIN ""
#endif

#ifndef PV_CLOUD_DOCUMENT_STORE_ORIGIN
#define PV_CLOUD_DOCUMENT_STORE_ORIGIN ""
#endif

#ifndef PV_CLOUD_STORAGE_ORIGIN
#define PV_CLOUD_STORAGE_ORIGIN ""
#endif

#ifndef PV_RELEASE_BUILD
#define PV_RELEASE_BUILD 0
#endif

namespace pv {

CloudConfiguration CloudConfiguration::ofBuild() {
  CloudConfiguration cloud{QStringLiteral(PV_CLOUD_API_KEY),       QStringLiteral(PV_CLOUD_APP_ID),
                           QStringLiteral(PV_CLOUD_MESSAGING_SENDER_ID), QStringLiteral(PV_CLOUD_PROJECT_ID),
                           QStringLiteral(PV_CLOUD_STORAGE_BUCKET), QStringLiteral(PV_CLOUD_BUNDLE_ID)};
  // Unset in the build: the service's own addresses.
  if (const QString origin = QStringLiteral(PV_CLOUD_IDENTITY_ORIGIN); !origin.isEmpty()) cloud.identityOrigin = origin;
  if (const QString origin = QStringLiteral(PV_CLOUD_TOKEN_ORIGIN); !origin.isEmpty()) cloud.tokenOrigin = origin;
  if (const QString origin = QStringLiteral(PV_CLOUD_DOCUMENT_STORE_ORIGIN); !origin.isEmpty()) {
    cloud.documentStoreOrigin = origin;
  }
  if (const QString origin = QStringLiteral(PV_CLOUD_STORAGE_ORIGIN); !origin.isEmpty()) cloud.storageOrigin = origin;
  if (!allowsLoopbackHttp()) return cloud;
  const std::pair<const char*, QString*> settings[] = {
      {"PV_CLOUD_API_KEY", &cloud.apiKey},
      {"PV_CLOUD_APP_ID", &cloud.appId},
      {"PV_CLOUD_MESSAGING_SENDER_ID", &cloud.messagingSenderId},
      {"PV_CLOUD_PROJECT_ID", &cloud.projectId},
      {"PV_CLOUD_STORAGE_BUCKET", &cloud.storageBucket},
      {"PV_CLOUD_BUNDLE_ID", &cloud.bundleId},
      {"PV_CLOUD_IDENTITY_ORIGIN", &cloud.identityOrigin},
      {"PV_CLOUD_TOKEN_ORIGIN", &cloud.tokenOrigin},
      {"PV_CLOUD_DOCUMENT_STORE_ORIGIN", &cloud.documentStoreOrigin},
      {"PV_CLOUD_STORAGE_ORIGIN", &cloud.storageOrigin}};
  for (const auto& [name, value] : settings) {
    if (qEnvironmentVariableIsSet(name)) *value = qEnvironmentVariable(name);
  }
  if (const QString development = qEnvironmentVariable("PV_CLOUD_DEV_PROJECT_ID").trimmed(); !development.isEmpty()) {
    cloud.developmentProjectId = development;
    cloud.projectId = development;
  }
  return cloud;
}

QString breachRangeEndpointOfRun() {
  if (!CloudConfiguration::allowsLoopbackHttp()) return {};
  return qEnvironmentVariable("PV_BREACH_RANGE_ENDPOINT");
}

QString accountServiceUrlOfRun() {
  if (!CloudConfiguration::allowsLoopbackHttp()) return {};
  return qEnvironmentVariable("PV_ACCOUNT_SERVICE_URL");
}

QUrl cloudFunctionsBaseOfRun() {
  if (!CloudConfiguration::allowsLoopbackHttp()) return {};
  return QUrl(qEnvironmentVariable("PV_CLOUD_FUNCTIONS_BASE"), QUrl::StrictMode);
}

bool CloudConfiguration::allowsLoopbackHttp() { return PV_RELEASE_BUILD == 0; }

QStringList CloudConfiguration::missing() const {
  QStringList names;
  const std::pair<const char*, const QString*> fields[] = {
      {"apiKey", &apiKey},       {"appId", &appId},         {"messagingSenderId", &messagingSenderId},
      {"projectId", &projectId}, {"storageBucket", &storageBucket}, {"bundleId", &bundleId},
      {"identityOrigin", &identityOrigin}, {"tokenOrigin", &tokenOrigin},
      {"documentStoreOrigin", &documentStoreOrigin}, {"storageOrigin", &storageOrigin}};
  for (const auto& [name, value] : fields) {
    if (value->trimmed().isEmpty()) names << QString::fromLatin1(name);
  }
  return names;
}

void AppEnv::assertFirebaseProjectMatches(const QString& boundProjectId) const {
  if (boundProjectId == expectedProjectId_) return;
  throw StateError(QStringLiteral("AppEnv/Firebase project mismatch: this build was configured as PROD (expects "
                                  "Firebase project \"%1\") but the Firebase app that actually bound at startup is "
                                  "\"%2\". Look for a wrong project id in the build's development and production "
                                  "cloud settings (PV_CLOUD_PROJECT_ID).")
                       .arg(expectedProjectId_, boundProjectId)
                       .toStdString());
}

}  // namespace pv
