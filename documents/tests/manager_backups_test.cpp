#include <gmock/gmock.h>

#include "core/clock.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

class ManagerBackups : public testsupport::ManagerFixture {};

TEST_F(ManagerBackups, EachEntryPointBacksUpTheOpenDocumentWithItsReason) {
  DocumentManager& manager = start();
  const int epoch = container_->read(backupEpochProvider);
  const std::vector<testsupport::CopyingBackupService::Call> before = backups_->calls();

  std::optional<QString> taken;
  auto take = [&](QFuture<std::optional<QString>> backup) {
    QFuture<std::optional<QString>> running = backup;
    if (const std::exception_ptr error = wait(running)) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        FAIL() << e.what();
      }
    }
    taken = running.result();
  };
  take(manager.manualSnapshot());
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(QFileInfo::exists(*taken));
  take(manager.snapshotBeforeImport());
  take(manager.snapshotBeforeArchive());
  take(manager.snapshotBeforeCatchUp(session().database.get()));
  ASSERT_TRUE(taken.has_value());

  std::vector<QString> reasons;
  const std::vector<testsupport::CopyingBackupService::Call> calls = backups_->calls();
  for (std::size_t i = before.size(); i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].path, manager.defaultDocumentPath());
    reasons.push_back(calls[i].reason);
  }
  EXPECT_THAT(reasons, ::testing::ElementsAre(QStringLiteral("manual"), QStringLiteral("pre-import"),
                                              QStringLiteral("pre-archive"), QStringLiteral("pre-catch-up")));
  EXPECT_EQ(container_->read(backupEpochProvider), epoch + 4);

  // After another document opens, the default one's database is not the
  // open one: its catch-up takes nothing, and backups are of the new file.
  const AppDatabase* defaultDatabase = session().database.get();
  ASSERT_EQ(wait(manager.newDocument(file("Budget.pvdb"))), nullptr);
  const std::size_t counted = backups_->calls().size();
  take(manager.snapshotBeforeCatchUp(defaultDatabase));
  EXPECT_FALSE(taken.has_value());
  EXPECT_EQ(backups_->calls().size(), counted);
  take(manager.snapshotBeforeImport());
  ASSERT_EQ(backups_->calls().size(), counted + 1);
  EXPECT_EQ(backups_->calls().back().path, file("Budget.pvdb"));
}

TEST_F(ManagerBackups, ACopyInsideTheDocumentsTransactionIsASoundDocument) {
  SystemClock clock;
  services_->backups = std::make_shared<DocumentBackups>(support_, clock);
  DocumentManager& manager = start();
  QFuture<std::optional<QString>> archive = manager.snapshotBeforeArchive();
  ASSERT_EQ(wait(archive), nullptr);
  ASSERT_TRUE(archive.result().has_value());
  EXPECT_TRUE(archive.result()->contains(QStringLiteral("_pre-archive.pvdb")));
  EXPECT_TRUE(DocumentBackups::quickCheckOk(*archive.result()));
  container_.reset();  // before the clock the service holds goes
}

}  // namespace
}  // namespace pv
