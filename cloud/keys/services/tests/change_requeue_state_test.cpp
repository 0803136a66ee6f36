#include "app/state/state_container.h"
#include "cloud/keys/services/change_requeue_state.h"

#include <gtest/gtest.h>

#include "app/state/database_provider.h"
#include "cloud/sync/tests/sync_document.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

const SettableProvider<AppDatabase*> testDatabase(QStringLiteral("testDatabase"), nullptr);

class ChangeRequeueStateTest : public testsupport::SyncDocument {};

TEST_F(ChangeRequeueStateTest, TheDefaultQueuesEveryRowOfTheOpenDocumentAgain) {
  StateContainer container({Override::of(databaseProvider, ComputedProvider<AppDatabase*>(
                                                                 QStringLiteral("db"),
                                                                 [](Ref& ref) { return ref.watch(testDatabase); }))});
  EXPECT_THROW(container.read(changeRequeueProvider)().waitForFinished(), StateError);

  container.set(testDatabase, db.get());
  exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'Tag', 't1', 100)");
  db->setSetting(syncCursorSettingKey(QStringLiteral("tags")), QStringLiteral("500")).waitForFinished();
  container.read(changeRequeueProvider)().waitForFinished();
  EXPECT_EQ(queued(QStringLiteral("t1")), (std::pair{qint64{100}, false}));
  EXPECT_EQ(queued(QStringLiteral("a1")), (std::pair{qint64{1}, false}));
  EXPECT_EQ(setting(syncCursorSettingKey(QStringLiteral("tags"))), QStringLiteral("100"));
}

}  // namespace
}  // namespace pv
