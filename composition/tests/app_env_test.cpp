#include <gmock/gmock.h>

#include <QScopeGuard>

#include "composition/app_env.h"

namespace pv {
namespace {

using ::testing::HasSubstr;

TEST(AppEnv, TheProjectCheckNamesBothProjects) {
  AppEnv env(QStringLiteral("pv-prod"));
  EXPECT_NO_THROW(env.assertFirebaseProjectMatches(QStringLiteral("pv-prod")));
  try {
    env.assertFirebaseProjectMatches(QStringLiteral("pv-dev"));
    FAIL() << "a mismatch was accepted";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("AppEnv/Firebase project mismatch: this build was configured as PROD (expects "
                                    "Firebase project \"pv-prod\") but the Firebase app that actually bound at "
                                    "startup is \"pv-dev\""));
  }
  EXPECT_EQ(CloudConfiguration{}.missing().size(), 6);
}

// A development build takes each cloud setting from the environment where
// it is set there; the identity addresses default to the service's own.
TEST(AppEnv, ADevelopmentBuildTakesCloudSettingsFromTheEnvironment) {
  ASSERT_TRUE(CloudConfiguration::allowsLoopbackHttp()) << "the tests are not a release build";
  const auto restore = qScopeGuard([] {
    qunsetenv("PV_CLOUD_PROJECT_ID");
    qunsetenv("PV_CLOUD_IDENTITY_ORIGIN");
  });
  EXPECT_EQ(CloudConfiguration::ofBuild().identityOrigin, QString::fromLatin1(kIdentityServiceOrigin));
  EXPECT_EQ(CloudConfiguration::ofBuild().tokenOrigin, QString::fromLatin1(kTokenServiceOrigin));
  qputenv("PV_CLOUD_PROJECT_ID", "pv-fake");
  qputenv("PV_CLOUD_IDENTITY_ORIGIN", "http://127.0.0.1:9099");
  const CloudConfiguration cloud = CloudConfiguration::ofBuild();
  EXPECT_EQ(cloud.projectId, QStringLiteral("pv-fake"));
  EXPECT_EQ(cloud.identityOrigin, QStringLiteral("http://127.0.0.1:9099"));
  EXPECT_EQ(cloud.tokenOrigin, QString::fromLatin1(kTokenServiceOrigin));
  EXPECT_FALSE(cloud.missing().contains(QStringLiteral("projectId")));
  EXPECT_TRUE(cloud.developmentProjectId.isEmpty());

  // A development project named for the run takes the product's place.
  qputenv("PV_CLOUD_DEV_PROJECT_ID", "pv-dev");
  const auto unsetDev = qScopeGuard([] { qunsetenv("PV_CLOUD_DEV_PROJECT_ID"); });
  const CloudConfiguration dev = CloudConfiguration::ofBuild();
  EXPECT_EQ(dev.developmentProjectId, QStringLiteral("pv-dev"));
  EXPECT_EQ(dev.projectId, QStringLiteral("pv-dev"));
}

}  // namespace
}  // namespace pv
