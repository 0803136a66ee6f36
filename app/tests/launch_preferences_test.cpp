#include <gtest/gtest.h>

#include "app/preferences/launch_preferences.h"
#include "app/state/state_container.h"
#include "app/tests/preference_fixture.h"

namespace pv {
namespace {

class FixedChannel final : public RegionChannel {
 public:
  QFuture<QVariantMap> currentLocale() override {
    return QtFuture::makeReadyFuture(QVariantMap{{QStringLiteral("language"), QStringLiteral("de")},
                                                 {QStringLiteral("region"), QStringLiteral("CH")}});
  }
};

TEST(LaunchPreferences, ReadsEveryFileAndSeedsTheGraph) {
  testsupport::PreferenceFolder folder;
  folder.put(kDateFormatFile, "{\"dateFormat\":\"ymd\"}");
  folder.put(kLanguageFile, "{\"language\":\"en\"}");
  folder.put("last_active_document.json", "{}");
  const auto writer = std::make_shared<AtomicFileWriter>();
  FixedChannel channel;
  const QFuture<LaunchPreferences> loaded = loadLaunchPreferences(folder.path(), writer, &channel);
  ASSERT_TRUE(testsupport::spinUntil([&] { return loaded.isFinished(); }));
  const LaunchPreferences launch = loaded.result();
  EXPECT_EQ(launch.dateFormat, DateFormatChoice::yearMonthDay);
  EXPECT_EQ(launch.language, LanguageChoice::english);
  EXPECT_EQ(launch.region, (Locale{QStringLiteral("de"), QStringLiteral("CH")}));
  EXPECT_EQ(launch.numberFormat, NumberFormatChoice::automatic);
  EXPECT_EQ(launch.notice, NumberFormatNoticeState::pending);
  EXPECT_TRUE(launch.numberRegionRead);
  EXPECT_EQ(folder.content(kNumberFormatNoticeFile), QByteArray("{\"state\":\"pending\"}"));

  // The seeds stand even when the files change afterwards.
  folder.put(kLanguageFile, "{\"language\":\"es\"}");
  StateContainer container(launchPreferenceOverrides(launch, writer));
  EXPECT_EQ(container.read(languageControllerProvider), LanguageChoice::english);
  EXPECT_EQ(container.read(dateOrderProvider), DateOrder::yearFirst);
  EXPECT_EQ(container.read(numberMarksProvider), (NumberMarks{QStringLiteral("."), QStringLiteral("'")}));
  EXPECT_TRUE(container.read(numberRegionReadProvider));
  EXPECT_EQ(container.read(atomicFileWriterProvider), writer);
}

}  // namespace
}  // namespace pv
