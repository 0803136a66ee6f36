#include <gtest/gtest.h>

#include <QSemaphore>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "app/text/app_localizations_en.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/tests/qt_printing.h"
#include "schedule/home/home_layout.h"

namespace pv {
namespace {

using testsupport::spinUntil;

QString cardNames(const std::vector<HomeCard>& cards) {
  QStringList out;
  for (const HomeCard card : cards) out.push_back(homeCardName(card));
  return out.join(u' ');
}

TEST(HomeLayoutJson, ReadingKeepsTheUsersOrderAndPlacesMissingCardsAfterTheirPredecessor) {
  struct Case {
    const char* stored;
    const char* order;
    const char* hidden;
  };
  const char* canonical = "summary accounts cashFlow recent netWorthTrend goals budgetGoals forecast upcoming";
  const Case cases[] = {
      {"", canonical, ""},
      {"[]", canonical, ""},
      {"{not json", canonical, ""},
      {"{}", canonical, ""},
      {R"({"order":["upcoming","summary"]})",
       "upcoming summary accounts cashFlow recent netWorthTrend goals budgetGoals forecast", ""},
      {R"({"order":["accounts","summary"]})",
       "accounts cashFlow recent netWorthTrend goals budgetGoals forecast upcoming summary", ""},
      {R"({"order":["forecast"]})", canonical, ""},
      {R"({"order":["summary","summary","nope",7],"hidden":["recent","nope"]})", canonical, "recent"},
      {R"({"order":"summary","hidden":{"recent":true}})", canonical, ""},
      {R"({"order":["Summary"],"hidden":["goals","accounts"]})", canonical, "accounts goals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const HomeLayout layout = HomeLayout::fromJson(QString::fromUtf8(c.stored));
    EXPECT_EQ(cardNames(layout.order), QString::fromUtf8(c.order));
    EXPECT_EQ(cardNames({layout.hidden.begin(), layout.hidden.end()}), QString::fromUtf8(c.hidden));
  }
  EXPECT_TRUE(HomeLayout::fromJson(std::nullopt).isDefault());
}

TEST(HomeLayoutJson, StoredTextAndTitles) {
  EXPECT_EQ(HomeLayout{}.toJson(),
            QStringLiteral(R"({"order":["summary","accounts","cashFlow","recent","netWorthTrend","goals",)"
                           R"("budgetGoals","forecast","upcoming"],"hidden":[]})"));
  HomeLayout layout;
  layout.hidden = {HomeCard::summary, HomeCard::cashFlow};
  EXPECT_FALSE(layout.isDefault());
  EXPECT_EQ(cardNames(layout.visible()),
            QStringLiteral("accounts recent netWorthTrend goals budgetGoals forecast upcoming"));
  EXPECT_EQ(HomeLayout::fromJson(layout.toJson()), layout);
  const AppLocalizationsEn english;
  for (const HomeCard card : kHomeCards) EXPECT_EQ(homeCardTitleIn(english, card), homeCardTitle(card));
  EXPECT_EQ(homeCardTitle(HomeCard::forecast), QStringLiteral("Projected cash flow \u2014 next 3 months"));
  EXPECT_EQ(homeCardFromName(QStringLiteral("Summary")), std::nullopt);
}

class HomeLayoutState : public ::testing::Test {
 protected:
  HomeLayoutState() { testsupport::ensureApplication(); }
  void show(const std::shared_ptr<AppDatabase>& db, const char* path) {
    container.controller(documentManagerProvider).setSession({db, QString::fromLatin1(path)});
  }
  static std::optional<QString> stored(AppDatabase& db) {
    return db.getSetting(QString::fromLatin1(kHomeCardsSetting)).result();
  }
  // Holds `db`'s worker until released: a read asked meanwhile answers late.
  static QFuture<void> hold(AppDatabase& db, QSemaphore& gate) {
    return db.run<void>([&gate](Connection&) { gate.acquire(); });
  }
  HomeLayoutController& layout() { return container.controller(homeLayoutProvider); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> first = documents.open("first.pvdb");
  std::shared_ptr<AppDatabase> second = documents.open("second.pvdb");
  StateContainer container;
};

TEST_F(HomeLayoutState, ChangesApplyAtOnceAndAreStoredInFull) {
  show(first, "first.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(homeLayoutProvider).isDefault(); }));
  layout().setVisible(HomeCard::cashFlow, false);
  layout().setVisible(HomeCard::summary, false);
  EXPECT_EQ(container.read(homeLayoutProvider).hidden, (std::set<HomeCard>{HomeCard::summary, HomeCard::cashFlow}));
  ASSERT_TRUE(spinUntil([&] { return stored(*first).value_or(QString()).contains(u"\"hidden\":[\"summary\",\"cashFlow\"]"); }));

  layout().move(HomeCard::summary, -1);  // the first card up: nothing
  layout().move(HomeCard::upcoming, +1);  // the last card down: nothing
  layout().move(HomeCard::recent, -1);
  layout().reorder(0, 8);
  EXPECT_EQ(cardNames(container.read(homeLayoutProvider).order),
            QStringLiteral("accounts recent cashFlow netWorthTrend goals budgetGoals forecast upcoming summary"));

  layout().reset();
  EXPECT_TRUE(container.read(homeLayoutProvider).isDefault());
  ASSERT_TRUE(spinUntil([&] { return stored(*first) == HomeLayout{}.toJson(); }))
      << "the default is written in full, not removed";
  EXPECT_EQ(stored(*first),
            QStringLiteral(R"({"order":["summary","accounts","cashFlow","recent","netWorthTrend","goals",)"
                           R"("budgetGoals","forecast","upcoming"],"hidden":[]})"));
}

TEST_F(HomeLayoutState, AnEdgeMoveWritesNothing) {
  show(first, "first.pvdb");
  (void)container.read(homeLayoutProvider);
  testsupport::settle();
  layout().move(HomeCard::summary, -1);
  layout().move(HomeCard::upcoming, +1);
  testsupport::settle();
  EXPECT_EQ(stored(*first), std::nullopt);
}

// Neither a change made while the read runs nor another document may be
// overwritten by that read when it answers late.
TEST_F(HomeLayoutState, ALateReadNeverOverwritesANewerState) {
  first->setSetting(QString::fromLatin1(kHomeCardsSetting), QStringLiteral(R"({"order":["goals"]})")).waitForFinished();
  QSemaphore gate;
  QFuture<void> held = hold(*first, gate);
  show(first, "first.pvdb");
  (void)container.read(homeLayoutProvider);
  layout().setVisible(HomeCard::recent, false);
  gate.release();
  held.waitForFinished();
  testsupport::settle();
  HomeLayout expected;
  expected.hidden = {HomeCard::recent};
  EXPECT_EQ(container.read(homeLayoutProvider), expected) << "the change wins over the stored order";
  ASSERT_TRUE(spinUntil([&] { return stored(*first) == expected.toJson(); }));

  second->setSetting(QString::fromLatin1(kHomeCardsSetting), QStringLiteral(R"({"hidden":["goals"]})")).waitForFinished();
  held = hold(*first, gate);
  show(second, "second.pvdb");
  show(first, "first.pvdb");  // its read waits behind the gate
  show(second, "second.pvdb");
  EXPECT_TRUE(container.read(homeLayoutProvider).isDefault()) << "the default until this document's read";
  ASSERT_TRUE(spinUntil([&] { return container.read(homeLayoutProvider).hidden.contains(HomeCard::goals); }));
  gate.release();
  held.waitForFinished();
  testsupport::settle();
  EXPECT_EQ(container.read(homeLayoutProvider), HomeLayout::fromJson(QStringLiteral(R"({"hidden":["goals"]})")));
}

TEST_F(HomeLayoutState, AFailedWriteLeavesTheLayoutAsChanged) {
  show(first, "first.pvdb");
  (void)container.read(homeLayoutProvider);
  testsupport::settle();
  first->close().waitForFinished();
  layout().setVisible(HomeCard::goals, false);
  testsupport::settle();
  EXPECT_EQ(container.read(homeLayoutProvider).hidden, std::set<HomeCard>{HomeCard::goals});
}

}  // namespace
}  // namespace pv
