#include <gtest/gtest.h>

#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>

#include <memory>

#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "app/tests/event_loop.h"
#include "app/tests/preference_fixture.h"
#include "database/database.h"
#include "ui/foundation/preferences/theme_preference.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(ThemeChoices, DecodeFieldByFieldAndEncodeBack) {
  const struct {
    const char* text;
    const char* preset;
    std::optional<quint32> accent;
    ThemeMode mode;
    bool colorblind;
  } cases[] = {
      {"", "slate_teal", std::nullopt, ThemeMode::system, false},
      {"ocean|x|5|1", "ocean", std::nullopt, ThemeMode::dark, true},
      {"|4294901760|1|0", "slate_teal", 0xFFFF0000u, ThemeMode::light, false},
      {"indigo", "indigo", std::nullopt, ThemeMode::system, false},
      {"plum||-3|true", "plum", std::nullopt, ThemeMode::system, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ThemeChoice choice = ThemeChoice::decode(QString::fromLatin1(c.text));
    EXPECT_EQ(choice.presetId, QString::fromLatin1(c.preset));
    EXPECT_EQ(choice.customAccent, c.accent);
    EXPECT_EQ(choice.mode, c.mode);
    EXPECT_EQ(choice.colorblind, c.colorblind);
    EXPECT_EQ(ThemeChoice::decode(choice.encode()), choice);
  }
  EXPECT_EQ(ThemeChoice().encode(), QStringLiteral("slate_teal||0|0"));
  EXPECT_EQ(ThemeChoice{.customAccent = 0xFFFF0000u}.encode(), QStringLiteral("slate_teal|4294901760|0|0"));
  EXPECT_EQ(ThemeChoice{.presetId = QStringLiteral("ocean")}.accent(), presetById(QStringLiteral("slate_teal")).accent);
  EXPECT_EQ(ThemeChoice{.customAccent = 0xFFFF0000u}.accent(), QColor(255, 0, 0));
}

class ThemeFile : public ::testing::Test {
 protected:
  QFuture<ThemeChoice> launch(AppDatabase* with) {
    const ThemePreferenceStore store(folder.path(), std::make_shared<AtomicFileWriter>());
    return loadLaunchTheme(store, with);
  }
  ThemeChoice settled(QFuture<ThemeChoice> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
  }

  testsupport::PreferenceFolder folder;
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("doc.pvdb");
};

TEST_F(ThemeFile, TheLaunchMovesTheDocumentsOldChoiceIntoTheFile) {
  EXPECT_EQ(settled(launch(db.get())), ThemeChoice()) << "neither file nor setting";
  db->setSetting(QString::fromLatin1(kLegacyThemeSetting), QStringLiteral("ocean|x|5|1")).waitForFinished();
  for (const QByteArray& unreadable : {QByteArray(R"({"theme": 7})"), QByteArray("[1]")}) {
    folder.put(kThemeFile, unreadable);
    const ThemeChoice started = settled(launch(db.get()));
    EXPECT_EQ(started.presetId, QStringLiteral("ocean"));
    EXPECT_EQ(started.mode, ThemeMode::dark);
    EXPECT_TRUE(started.colorblind);
    EXPECT_EQ(folder.content(kThemeFile), QByteArray(R"({"theme":"ocean||2|1"})"));
  }
  db->setSetting(QString::fromLatin1(kLegacyThemeSetting), QStringLiteral("indigo||1|0")).waitForFinished();
  EXPECT_EQ(settled(launch(db.get())).presetId, QStringLiteral("ocean")) << "the file wins once written";
  EXPECT_EQ(db->getSetting(QString::fromLatin1(kLegacyThemeSetting)).result(), QStringLiteral("indigo||1|0"))
      << "the old setting stays";
}

TEST_F(ThemeFile, TheFirstStepOfTheLaunchDoesNotWaitForTheDocumentsWorker) {
  db->setSetting(QString::fromLatin1(kLegacyThemeSetting), QStringLiteral("ocean|x|5|1")).waitForFinished();
  const ThemePreferenceStore store(folder.path(), std::make_shared<AtomicFileWriter>());
  // The worker busy as with the open's check of a large file, until let go.
  auto gate = std::make_shared<QSemaphore>();
  const auto hold = [&] {
    (void)db->run<int>([gate](Connection&) {
      gate->acquire();
      return 0;
    });
  };
  const auto letGo = qScopeGuard([gate] { gate->release(2); });  // whatever is still held
  hold();

  // No file: the default at once, the document's choice once it is read.
  const QFuture<LaunchTheme> first = loadLaunchThemeInSteps(store, db.get());
  ASSERT_TRUE(spinUntil([&] { return first.isFinished(); }));
  EXPECT_EQ(first.result().choice, ThemeChoice());
  const QFuture<std::optional<ThemeChoice>> late = first.result().fromDocument;
  EXPECT_FALSE(late.isFinished());
  // Seeded with both: the late choice is taken unless the user chose first.
  const auto seeded = [&] {
    return folder.container({Override::of(
        themeControllerProvider, ControllerProvider<ThemeController>(QStringLiteral("themeControllerProvider"), [late] {
          return std::make_unique<ThemeController>(ThemeChoice(), late);
        }))});
  };
  auto taking = seeded();
  auto choosing = seeded();
  ThemeController& taken = taking->controller(themeControllerProvider);
  ThemeController& chosen = choosing->controller(themeControllerProvider);
  EXPECT_EQ(taken.state(), ThemeChoice());
  chosen.setMode(ThemeMode::light);
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return taken.state().presetId == QStringLiteral("ocean"); }));
  EXPECT_EQ(taken.state().mode, ThemeMode::dark);
  EXPECT_EQ(chosen.state(), ThemeChoice{.mode = ThemeMode::light}) << "the user's change stays";
  const QFuture<void> written = chosen.lastWrite();
  ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));

  // With the file the document is not read at all, busy or not.
  folder.put(kThemeFile, R"({"theme":"copper||2|0"})");
  hold();
  const QFuture<LaunchTheme> next = loadLaunchThemeInSteps(store, db.get());
  ASSERT_TRUE(spinUntil([&] { return next.isFinished(); }));
  EXPECT_EQ(next.result().choice.presetId, QStringLiteral("copper"));
  ASSERT_TRUE(next.result().fromDocument.isFinished());
  EXPECT_EQ(next.result().fromDocument.result(), std::nullopt);
}

TEST_F(ThemeFile, TheControllerFollowsTheUserAndTakesTheStoredChoiceOnlyBefore) {
  folder.put(kThemeFile, R"({"theme":"copper||2|0"})");
  {
    auto container = folder.container();
    ThemeController& theme = container->controller(themeControllerProvider);
    EXPECT_EQ(theme.state(), ThemeChoice());
    ASSERT_TRUE(spinUntil([&] { return theme.state().presetId == QStringLiteral("copper"); }));
    theme.setCustomAccent(QColor(255, 0, 0));
    EXPECT_EQ(theme.state().presetId, QStringLiteral("copper")) << "a custom accent keeps the preset";
    theme.setPreset(QStringLiteral("emerald"));
    EXPECT_EQ(theme.state().customAccent, std::nullopt) << "a preset clears the custom accent";
    theme.setCustomAccent(QColor(255, 0, 0));
    theme.setColorblind(true);
    const QFuture<void> written = theme.lastWrite();
    ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
    EXPECT_EQ(folder.content(kThemeFile), QByteArray(R"({"theme":"emerald|4294901760|2|1"})"));
  }
  auto changedFirst = folder.container();
  ThemeController& theme = changedFirst->controller(themeControllerProvider);
  theme.setMode(ThemeMode::light);
  testsupport::settle();
  EXPECT_EQ(theme.state().presetId, QStringLiteral("slate_teal")) << "the load came after the user's change";
  EXPECT_EQ(theme.state().mode, ThemeMode::light);
}

}  // namespace
}  // namespace pv
