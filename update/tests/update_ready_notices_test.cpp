#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <vector>

#include "core/tests/test_application.h"
#include "update/engine/update_log.h"
#include "update/notices/update_ready_notices.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(UpdateReadyNoticeStore, KeepsTheTwoVersionsApartUnderTheirKeys) {
  testsupport::ensureApplication();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prefs.ini"));
  QSettingsUpdateReadyNoticeStore store(path);
  EXPECT_FALSE(store.readAnnounced());
  store.writeAnnounced(QStringLiteral("2.0"));
  store.writeAboutOpened(QStringLiteral("1.9"));
  const QSettingsUpdateReadyNoticeStore again(path);
  EXPECT_EQ(again.readAnnounced(), QStringLiteral("2.0"));
  const QFuture<std::optional<QString>> opened = again.readAboutOpened();
  ASSERT_TRUE(spinUntil([&] { return opened.isFinished(); }));
  EXPECT_EQ(opened.result(), QStringLiteral("1.9"));
  const QSettings settings(path, QSettings::IniFormat);
  EXPECT_EQ(settings.value(QString::fromLatin1(kAnnouncedVersionPreference)).toString(), QStringLiteral("2.0"));
  EXPECT_EQ(settings.value(QString::fromLatin1(kAboutOpenedVersionPreference)).toString(), QStringLiteral("1.9"));
}

TEST(UpdateReadyNoticeStore, AFailingPreferenceIsLoggedAndReadsAsNotStored) {
  testsupport::ensureApplication();
  QTemporaryDir dir;
  // A folder where the preferences file should be: neither read nor write works.
  const QString path = dir.filePath(QStringLiteral("prefs.ini"));
  ASSERT_TRUE(QDir().mkpath(path));
  std::vector<QString> lines;
  const ScopedUpdateLogSink sink([&](const QString& line) { lines.push_back(line); });
  QSettingsUpdateReadyNoticeStore store(path);
  store.writeAboutOpened(QStringLiteral("2.0"));
  EXPECT_FALSE(store.readAnnounced());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], QStringLiteral("pennyvane-update: could not save the update-notice state (the notice comes back) "
                                     "(pv::(anonymous namespace)::PreferenceError)"));
  EXPECT_TRUE(lines[1].startsWith(
      QStringLiteral("pennyvane-update: could not read the update-notice state (the notice comes back) (")));
}

}  // namespace
}  // namespace pv
