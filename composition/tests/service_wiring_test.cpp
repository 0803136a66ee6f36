#include <gtest/gtest.h>

#include <memory>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/atomic_write.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/blobs/storage_access.h"
#include "cloud/store/firestore_access.h"
#include "composition/service_wiring.h"
#include "core/testing/fake_clock.h"
#include "import/feeds/server_feature_switch.h"
#include "keychain/memory_secret_store.h"

namespace pv {
namespace {

CloudConfiguration completeConfiguration() {
  CloudConfiguration cloud;
  cloud.apiKey = QStringLiteral("key");
  cloud.appId = QStringLiteral("app");
  cloud.messagingSenderId = QStringLiteral("sender");
  cloud.projectId = QStringLiteral("pv-prod");
  cloud.storageBucket = QStringLiteral("pv-prod.appspot.com");
  cloud.bundleId = QStringLiteral("com.pennyvane.loftdesk");
  cloud.documentStoreOrigin = QStringLiteral("https://store.example");
  cloud.storageOrigin = QStringLiteral("https://storage.example");
  return cloud;
}

// Each case is read back through a container made from the overrides, as
// start-up makes it.
TEST(ServiceWiring, TheCloudsServicesFollowTheConfigurationThatInitialised) {
  struct Case {
    const char* name;
    bool cloudInitialized;
    QString developmentProjectId;
    bool developmentSignIn;
  };
  const Case cases[] = {
      {"cloud left out", false, {}, false},
      {"the product's project", true, {}, false},
      // A release build never takes a development project.
      {"a development project", true, QStringLiteral("pv-dev"), CloudConfiguration::allowsLoopbackHttp()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<FakeClock>();
    ServiceInputs inputs;
    inputs.writer = std::make_shared<AtomicFileWriter>();
    inputs.preferenceFolder = QStringLiteral("/prefs");
    inputs.supportFolder = QStringLiteral("/support");
    inputs.cloud = completeConfiguration();
    inputs.cloud.developmentProjectId = c.developmentProjectId;
    inputs.clock = clock;
    if (c.cloudInitialized) {
      inputs.userSignOut = std::make_shared<UserInitiatedSignOut>();
      inputs.auth = std::make_shared<RestAuthService>(
          IdentityEndpoints{QUrl(inputs.cloud.identityOrigin), QUrl(inputs.cloud.tokenOrigin), inputs.cloud.apiKey},
          inputs.userSignOut, std::make_shared<MemorySecretStore>(), clock);
    }
    ServiceWiring wiring;
    StateContainer container(wiring.overrides(inputs));

    EXPECT_EQ(container.read(authServiceProvider) == inputs.auth, c.cloudInitialized);
    EXPECT_EQ(container.read(userInitiatedSignOutProvider) == inputs.userSignOut, c.cloudInitialized);
    const bool productSignIn = c.cloudInitialized && !c.developmentSignIn;
    EXPECT_EQ(container.read(signInActionsProvider) != nullptr, productSignIn);
    EXPECT_EQ(container.read(secondFactorActionsProvider) != nullptr, productSignIn);
    EXPECT_EQ(container.read(devAuthActionsProvider) != nullptr, c.developmentSignIn);
    EXPECT_EQ(container.read(devCloudProjectIdProvider), c.developmentSignIn ? c.developmentProjectId : QString());

    const FirestoreAccess store = container.read(firestoreAccessProvider);
    const StorageAccess storage = container.read(storageAccessProvider);
    if (c.cloudInitialized) {
      EXPECT_EQ(store.origin, QUrl(QStringLiteral("https://store.example")));
      EXPECT_EQ(store.projectId, inputs.cloud.projectId);
      EXPECT_EQ(storage.origin, QUrl(QStringLiteral("https://storage.example")));
      EXPECT_EQ(storage.bucket, inputs.cloud.storageBucket);
    } else {
      EXPECT_TRUE(store.projectId.isEmpty());
      EXPECT_TRUE(storage.bucket.isEmpty());
    }

    // The switches read from the store are made once for the run, whichever
    // container asks first, and only with the cloud.
    const std::shared_ptr<ServerFeatureSwitch> serverSwitch = container.read(plaidBackendSwitchProvider);
    const std::shared_ptr<SyncKillSwitch> killSwitch = container.read(loftdeskSyncKillSwitchProvider);
    EXPECT_EQ(serverSwitch != nullptr, c.cloudInitialized);
    EXPECT_EQ(killSwitch != nullptr, c.cloudInitialized);
    StateContainer again(wiring.overrides(inputs));
    EXPECT_EQ(again.read(plaidBackendSwitchProvider), serverSwitch);
    EXPECT_EQ(again.read(loftdeskSyncKillSwitchProvider), killSwitch);
  }
}

}  // namespace
}  // namespace pv
