// The build's cloud configuration and the check that the cloud project the
// clients were made for is the one this build was configured for.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace pv {

// The identity service's accounts interface and token service, unless the
// build sets others (PV_CLOUD_IDENTITY_ORIGIN, PV_CLOUD_TOKEN_ORIGIN).
inline constexpr const char* kIdentityServiceOrigin = "https://identitytoolkit.googleapis.com";
inline constexpr const char* kTokenServiceOrigin = "https://securetoken.googleapis.com";
// The document store's REST interface, unless the build sets another
// (PV_CLOUD_DOCUMENT_STORE_ORIGIN).
inline constexpr const char* kDocumentStoreServiceOrigin = "https://firestore.googleapis.com";
// The object storage's REST interface, unless the build sets another
// (PV_CLOUD_STORAGE_ORIGIN).
inline constexpr const char* kObjectStorageServiceOrigin = "https://firebasestorage.googleapis.com";

struct CloudConfiguration {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString storageBucket;
  QString bundleId;
  QString identityOrigin = QString::fromLatin1(kIdentityServiceOrigin);
  QString tokenOrigin = QString::fromLatin1(kTokenServiceOrigin);
  QString documentStoreOrigin = QString::fromLatin1(kDocumentStoreServiceOrigin);
  QString storageOrigin = QString::fromLatin1(kObjectStorageServiceOrigin);
  // A development cloud project that a run names in place of the product's
  // (PV_CLOUD_DEV_PROJECT_ID, read only by a build that is not a release
  // build; it is then also projectId); empty otherwise. Such a run signs in
  // only through the bare development sign-in.
  QString developmentProjectId{};

  // The settings of this build (empty unless the build was given them). A
  // build that is not a release build takes each setting from the
  // environment where it is set there (PV_CLOUD_API_KEY, ...,
  // PV_CLOUD_IDENTITY_ORIGIN, PV_CLOUD_TOKEN_ORIGIN,
  // PV_CLOUD_DOCUMENT_STORE_ORIGIN, PV_CLOUD_STORAGE_ORIGIN), so that a development run can point
  // every address at the loopback fakes.
  [[nodiscard]] static CloudConfiguration ofBuild();
  // Whether the cloud clients may speak plain http to 127.0.0.1: never in
  // a release build.
  [[nodiscard]] static bool allowsLoopbackHttp();
  // The names of the settings left empty; the configuration is usable only
  // when there are none.
  [[nodiscard]] QStringList missing() const;
};

// The password breach service's range address for this run: empty for the
// service's own, unless a build that is not a release build finds
// PV_BREACH_RANGE_ENDPOINT in the environment.
[[nodiscard]] QString breachRangeEndpointOfRun();

// The account service's base URL for this run: empty for the build's own,
// unless a build that is not a release build finds PV_ACCOUNT_SERVICE_URL in
// the environment.
[[nodiscard]] QString accountServiceUrlOfRun();

// The maker's cloud functions' base address for this run: empty for the
// build's own (PV_CLOUD_FUNCTIONS_BASE as built), unless a build that is not
// a release build finds PV_CLOUD_FUNCTIONS_BASE in the environment.
[[nodiscard]] QUrl cloudFunctionsBaseOfRun();

class AppEnv {
 public:
  explicit AppEnv(QString expectedProjectId) : expectedProjectId_(std::move(expectedProjectId)) {}

  // Throws StateError when the bound project is not the expected one.
  void assertFirebaseProjectMatches(const QString& boundProjectId) const;

 private:
  QString expectedProjectId_;
};

}  // namespace pv
