// Whether a document is due for onboarding: not once it has the marker or a
// live account; the marker as stored.
#include "documents/post_open/onboarding_marker.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/tests/test_documents.h"
#include "database/database.h"
#include "database/engine/connection.h"

namespace pv {
namespace {

TEST(OnboardingMarker, ADocumentIsDueUntilItHasTheMarkerOrALiveAccount) {
  testsupport::TestDocuments documents;
  const std::shared_ptr<AppDatabase> db = documents.open("onboarding.pvdb");
  const auto exec = [&db](const char* sql) {
    db->run<void>([sql](Connection& c) { c.execute(QString::fromLatin1(sql)); }).waitForFinished();
  };
  EXPECT_TRUE(onboardingDue(*db).result());
  exec("INSERT INTO accounts (id, name, deleted_at, uid, updated_at) VALUES (1, 'Gone', 5, 'a1', 1)");
  EXPECT_TRUE(onboardingDue(*db).result()) << "a deleted account";
  exec("INSERT INTO accounts (id, name, uid, updated_at) VALUES (2, 'Cash', 'a2', 1)");
  EXPECT_FALSE(onboardingDue(*db).result());

  const std::shared_ptr<AppDatabase> fresh = documents.open("marked.pvdb");
  markOnboarded(*fresh).waitForFinished();
  EXPECT_EQ(fresh->getSetting(QString(kOnboardingCompletedSetting)).result(), QStringLiteral("true"));
  EXPECT_FALSE(onboardingDue(*fresh).result());
}

}  // namespace
}  // namespace pv
