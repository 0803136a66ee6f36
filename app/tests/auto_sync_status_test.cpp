#include <gtest/gtest.h>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations_en.h"

namespace pv {
namespace {

const QDateTime kAt(QDate(2024, 3, 5), QTime(9, 30));

AutoSyncStatus everyField() {
  return AutoSyncStatus{kAt, 4, true, true, AutoSyncLine{QStringLiteral("Held."), 1, 2}};
}

TEST(AutoSyncStatusTest, CopyWithReplacesOnlyWhatIsGiven) {
  const AutoSyncStatus full = everyField();
  EXPECT_EQ(full.copyWith({}), full);
  EXPECT_EQ(AutoSyncStatus{}.copyWith({}), AutoSyncStatus{});

  const AutoSyncStatus changed = full.copyWith({.waiting = 0, .waitingForConnection = false});
  EXPECT_EQ(changed.waiting, 0);
  EXPECT_FALSE(changed.waitingForConnection);
  EXPECT_EQ(changed.lastSyncedAt, kAt);
  EXPECT_TRUE(changed.needsAttention);
  EXPECT_EQ(changed.line, full.line);

  const AutoSyncLine other{std::nullopt, 3, 0};
  EXPECT_EQ(full.copyWith({.line = other}).line, other);
  // clearLine wins over a line given with it.
  EXPECT_EQ(full.copyWith({.clearLine = true, .line = other}).line, std::nullopt);
  const QDateTime later = kAt.addSecs(60);
  EXPECT_EQ(AutoSyncStatus{}.copyWith({.lastSyncedAt = later, .needsAttention = true}),
            (AutoSyncStatus{later, 0, false, true, std::nullopt}));
}

TEST(AutoSyncStatusTest, LineReadsNoticeThenTooLargeThenChildren) {
  const AppLocalizationsEn en;
  struct Case {
    AutoSyncLine line;
    QString text;
  };
  const Case cases[] = {
      {{std::nullopt, 2, 1},
       QStringLiteral("2 changes are too large to sync. Check Document lists them. 1 transaction synced without its "
                      "split lines and tags because they are too long.")},
      {{QStringLiteral("3 changes couldn't be synced."), 1, 0},
       QStringLiteral("3 changes couldn't be synced. 1 change is too large to sync. Check Document lists it.")},
      {{std::nullopt, 0, 4},
       QStringLiteral("4 transactions synced without their split lines and tags because they are too long.")},
      {{std::nullopt, 0, 0}, QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line.text(en), c.text);
}

TEST(AutoSyncStatusTest, LinesAreEqualAndHashAlikeByAllThreeFields) {
  const AutoSyncLine line{QStringLiteral("n"), 1, 2};
  EXPECT_EQ(line, (AutoSyncLine{QStringLiteral("n"), 1, 2}));
  EXPECT_EQ(qHash(line), qHash(AutoSyncLine{QStringLiteral("n"), 1, 2}));
  EXPECT_NE(line, (AutoSyncLine{std::nullopt, 1, 2}));
  EXPECT_NE(line, (AutoSyncLine{QStringLiteral("n"), 2, 2}));
  EXPECT_NE(line, (AutoSyncLine{QStringLiteral("n"), 1, 1}));
}

TEST(AutoSyncStatusTest, NotifierUpdatesAndClearsForWatchers) {
  StateContainer container;
  std::vector<AutoSyncStatus> seen;
  const StateSubscription subscription = container.listen(
      autoSyncStatusProvider, [&](const AutoSyncStatus*, const AutoSyncStatus& next) { seen.push_back(next); }, true);
  auto& notifier = container.controller(autoSyncStatusProvider);
  const AutoSyncStatus updated =
      notifier.update([](const AutoSyncStatus& status) { return status.copyWith({.waiting = 2}); });
  EXPECT_EQ(updated.waiting, 2);
  EXPECT_EQ(container.read(autoSyncStatusProvider).waiting, 2);
  EXPECT_EQ(notifier.clear(), AutoSyncStatus{});
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(seen[0], AutoSyncStatus{});
  EXPECT_EQ(seen[1].waiting, 2);
  EXPECT_EQ(seen[2], AutoSyncStatus{});
}

}  // namespace
}  // namespace pv
