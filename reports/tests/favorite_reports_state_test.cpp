#include "app/state/state_container.h"
#include "reports/state/favorite_reports_state.h"

#include <gmock/gmock.h>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "reports/state/report_state.h"
#include "reports/tests/fake_favorites_store.h"

namespace pv {
namespace {

using testsupport::spinUntil;
using ::testing::ElementsAre;

FavoriteReport favoriteNamed(const char* name, ReportKind kind = ReportKind::payee) {
  return {QString::fromUtf8(name), kind, startCriteria()};
}

template <class T>
bool finished(const QFuture<T>& future) {
  return spinUntil([&] { return future.isFinished(); });
}

class FavoriteReportsState : public ::testing::Test {
 protected:
  FavoriteReportsState() { testsupport::ensureApplication(); }

  FavoriteReports listIn(StateContainer& container) {
    EXPECT_TRUE(spinUntil([&] { return container.read(favoriteReportsProvider).hasData(); }));
    return container.read(favoriteReportsProvider).value();
  }
  std::optional<QString> setting(AppDatabase& db, QLatin1StringView key) {
    return db.getSetting(QString(key)).result();
  }

  testsupport::TestDocuments documents;
};

TEST_F(FavoriteReportsState, ChangesAreStoredInTheDocumentAndTheLastOneRemovesTheSetting) {
  const std::shared_ptr<AppDatabase> db = documents.open("favourites.pvdb");
  {
    StateContainer container;
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("favourites.pvdb")});
    StateSubscription keep = container.listen(favoriteReportsProvider, [](const auto*, const auto&) {});
    EXPECT_TRUE(listIn(container)->favorites().empty());
    auto& controller = container.controller(favoriteReportsProvider);
    QFuture<FavoriteAddOutcome> added = controller.add(favoriteNamed(" Rent "));
    // Shown before it is written.
    EXPECT_THAT(container.read(favoriteReportsProvider).value()->names(), ElementsAre("Rent"));
    ASSERT_TRUE(finished(added));
    EXPECT_EQ(added.result(), FavoriteAddOutcome::added);
    ASSERT_TRUE(finished(controller.add(favoriteNamed("Food", ReportKind::category))));
    const QFuture<FavoriteRenameOutcome> renamed = controller.rename(QStringLiteral("Rent"), QStringLiteral("Home"));
    ASSERT_TRUE(finished(renamed));
    EXPECT_EQ(renamed.result(), FavoriteRenameOutcome::renamed);
    EXPECT_EQ(FavoriteReportList::decode(setting(*db, settingKeys::kReportFavorites))->names(),
              (QStringList{"Home", "Food"}));
  }
  {
    StateContainer reopened;
    reopened.controller(documentManagerProvider).setSession({db, QStringLiteral("favourites.pvdb")});
    StateSubscription keep = reopened.listen(favoriteReportsProvider, [](const auto*, const auto&) {});
    EXPECT_THAT(listIn(reopened)->names(), ElementsAre("Home", "Food"));
    auto& controller = reopened.controller(favoriteReportsProvider);
    ASSERT_TRUE(finished(controller.remove(QStringLiteral("Home"))));
    ASSERT_TRUE(finished(controller.remove(QStringLiteral("Food"))));
    EXPECT_EQ(setting(*db, settingKeys::kReportFavorites), std::nullopt);
  }
}

// Text from a newer version was destroyed by the first save.
TEST_F(FavoriteReportsState, UnreadableTextIsBackedUpBeforeTheFirstSaveReplacesIt) {
  const std::shared_ptr<AppDatabase> db = documents.open("newer.pvdb");
  const QString newer = QStringLiteral("{\"v\":2,\"items\":[{\"name\":\"From the future\"}]}");
  db->setSetting(QString(settingKeys::kReportFavorites), newer).waitForFinished();
  StateContainer container;
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("newer.pvdb")});
  StateSubscription keep = container.listen(favoriteReportsProvider, [](const auto*, const auto&) {});
  EXPECT_TRUE(listIn(container)->favorites().empty());
  auto& controller = container.controller(favoriteReportsProvider);
  ASSERT_TRUE(finished(controller.add(favoriteNamed("Now"))));
  EXPECT_EQ(setting(*db, settingKeys::kReportFavoritesUnreadable), newer);
  EXPECT_THAT(FavoriteReportList::decode(setting(*db, settingKeys::kReportFavorites))->names(), ElementsAre("Now"));
  ASSERT_TRUE(finished(controller.add(favoriteNamed("Later"))));
  EXPECT_EQ(setting(*db, settingKeys::kReportFavoritesUnreadable), newer);
}

TEST_F(FavoriteReportsState, NothingChangedWritesNothingAndOperationsWaitForTheLoad) {
  auto store = std::make_shared<testsupport::FakeFavoritesStore>(
      FavoriteReportList::empty()->add(favoriteNamed("A")).first->encode());
  StateContainer container({testsupport::fakeFavoritesStore(store)});
  auto& controller = container.controller(favoriteReportsProvider);
  // Started before the list has loaded: it works on the loaded list.
  const QFuture<FavoriteAddOutcome> early = controller.add(favoriteNamed("A"));
  ASSERT_TRUE(finished(early));
  EXPECT_EQ(early.result(), FavoriteAddOutcome::exists);
  const FavoriteReports loaded = listIn(container);
  ASSERT_TRUE(finished(controller.remove(QStringLiteral("Z"))));
  ASSERT_TRUE(finished(controller.rename(QStringLiteral("A"), QStringLiteral(" A "))));
  const QFuture<FavoriteAddOutcome> blank = controller.add(favoriteNamed("  "));
  ASSERT_TRUE(finished(blank));
  EXPECT_EQ(blank.result(), FavoriteAddOutcome::empty);
  EXPECT_TRUE(store->writes.empty());
  EXPECT_EQ(container.read(favoriteReportsProvider).value(), loaded);

  // A failed read loads the empty list.
  auto broken = std::make_shared<testsupport::FakeFavoritesStore>();
  broken->failRead = true;
  StateContainer failing({testsupport::fakeFavoritesStore(broken)});
  EXPECT_TRUE(listIn(failing)->favorites().empty());
}

// A failed write left the new list on screen as if it were saved.
TEST_F(FavoriteReportsState, AFailedWriteShowsTheListFromBeforeAndFails) {
  auto store = std::make_shared<testsupport::FakeFavoritesStore>();
  StateContainer container({testsupport::fakeFavoritesStore(store)});
  const FavoriteReports before = listIn(container);
  store->failWrites = true;
  const QFuture<FavoriteAddOutcome> added = container.controller(favoriteReportsProvider).add(favoriteNamed("Lost"));
  ASSERT_TRUE(finished(added));
  EXPECT_NE(failureOf(added), nullptr);
  EXPECT_EQ(container.read(favoriteReportsProvider).value(), before);
  EXPECT_EQ(store->writes.size(), 1u);
}

TEST_F(FavoriteReportsState, OpeningAFavouriteSetsTheCriteriaBeforeTheKind) {
  StateContainer container;
  const ReportCriteria criteria = startCriteria()->copyWith({.text = QStringLiteral("fuel")});
  ReportCriteria seenWithKind;
  StateSubscription kinds = container.listen(selectedReportProvider, [&](const ReportKind*, const ReportKind&) {
    seenWithKind = container.read(reportCriteriaProvider);
  });
  openFavoriteReport(container, {QStringLiteral("Fuel"), ReportKind::payeeByMonth, criteria});
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::payeeByMonth);
  EXPECT_EQ(seenWithKind, criteria);
}

}  // namespace
}  // namespace pv
