#include "app/state/state_container.h"
#include "cloud/blobs/storage_access.h"

#include <gtest/gtest.h>

#include "cloud/blobs/storage_blob_transports.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

TEST(StorageAccessTest, TheTransportsAreMadeOnlyForAnAccessTheClientTakes) {
  testsupport::ensureApplication();
  struct Case {
    const char* name;
    std::optional<StorageAccess> access;
    bool made;
  };
  const std::vector<Case> cases = {
      {"the default", std::nullopt, false},
      {"no bucket", StorageAccess{QUrl(QStringLiteral("https://storage.example.com")), QString(), false}, false},
      {"plain http elsewhere",
       StorageAccess{QUrl(QStringLiteral("http://storage.example.com")), QStringLiteral("pv-prod.appspot.com"), true},
       false},
      {"not a bucket name",
       StorageAccess{QUrl(QStringLiteral("https://storage.example.com")), QStringLiteral("Pv Prod"), false}, false},
      {"usable",
       StorageAccess{QUrl(QStringLiteral("https://storage.example.com")), QStringLiteral("pv-prod.appspot.com"), false},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Override> overrides;
    if (c.access) {
      const StorageAccess access = *c.access;
      overrides.push_back(Override::of(storageAccessProvider, ComputedProvider<StorageAccess>(
                                                                  QStringLiteral("storageAccessProvider"),
                                                                  [access](Ref&) { return access; })));
    }
    StateContainer container(std::move(overrides));
    EXPECT_EQ(container.read(storageAccessProvider), c.access.value_or(StorageAccess{}));
    EXPECT_EQ(container.read(blobStorageTransportProvider) != nullptr, c.made);
    EXPECT_EQ(container.read(partitionBlobStorageTransportProvider) != nullptr, c.made);
  }
}

}  // namespace
}  // namespace pv
