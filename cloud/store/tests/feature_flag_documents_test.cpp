#include <gtest/gtest.h>

#include "cloud/store/feature_flag_documents.h"
#include "cloud/store/rest_ops.h"
#include "cloud/store/tests/store_test_support.h"
#include "core/error.h"

namespace pv {
namespace {

using testsupport::awaited;

TEST(FeatureFlags, OnlyTheBooleanTrueEnables) {
  const struct {
    FirestoreFields fields;
    bool on;
  } cases[] = {
      {{{"enabled", true}}, true},
      {{{"enabled", false}}, false},
      {{{"enabled", "true"}}, false},
      {{{"enabled", 1}}, false},
      {{{"other", true}}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(flagDocumentEnabled(c.fields), c.on);
}

class FlagDocuments : public testsupport::StoreFixture {};

TEST_F(FlagDocuments, ReadThroughTheClient) {
  store.allowReadsByAnyone(kFeatureFlagsCollection);
  store.putDocument("feature_flags/loftdesk_sync_enabled", R"({"enabled":{"booleanValue":true}})");
  RestFeatureFlagDocuments documents(client());
  const QString flags = QString::fromLatin1(kFeatureFlagsCollection);
  EXPECT_EQ(awaited(documents.readDocument(flags, QStringLiteral("loftdesk_sync_enabled"))),
            (FirestoreFields{{"enabled", true}}));
  EXPECT_EQ(awaited(documents.readDocument(flags, QStringLiteral("plaid_backend"))), std::nullopt);
  try {
    awaited(documents.readDocument(QStringLiteral("elsewhere"), QStringLiteral("x")));
    ADD_FAILURE() << "read";
  } catch (const RestTransportFailure& failure) {
    EXPECT_EQ(failure.label(), QStringLiteral("RestFeatureFlagDocuments.readDocument"));
    EXPECT_EQ(failure.kind(), FirestoreFailureKind::permissionDenied);
  }
  EXPECT_THROW(awaited(documents.readDocument(flags, QStringLiteral("a/b"))), ArgumentError);
  EXPECT_EQ(store.requests(), 3);
}

}  // namespace
}  // namespace pv
