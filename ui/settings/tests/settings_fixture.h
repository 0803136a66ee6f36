// A settings page's world: a state container whose preference files and
// application-support folder live in a temporary folder, with the region
// fixed to the United States for dates and to Germany for numbers, so that
// the automatic lines are known.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

#include "app/preferences/atomic_write.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/language_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "app/tests/preference_fixture.h"
#include "documents/documents_state.h"
#include "ui/foundation/preferences/theme_preference.h"

namespace pv::testsupport {

class SettingsFixture : public ::testing::Test {
 protected:
  explicit SettingsFixture(std::vector<Override> more = {}) {
    more.push_back(Override::of(regionLocaleProvider, fixedRegionLocale(Locale{QStringLiteral("en"), QStringLiteral("US")})));
    more.push_back(Override::of(numberRegionLocaleProvider,
                                fixedNumberRegionLocale(Locale{QStringLiteral("de"), QStringLiteral("DE")})));
    more.push_back(Override::of(applicationSupportDirectoryProvider,
                                ComputedProvider<QString>(QStringLiteral("applicationSupportDirectoryProvider"),
                                                          [support = supportFolder()](Ref&) { return support; })));
    container_ = folder_.container(std::move(more));
  }
  // The preference writes end before their folder goes.
  ~SettingsFixture() override { endContainer(); }
  // Waits for the preference writes, then ends the container.
  void endContainer() {
    if (!container_) return;
    const std::shared_ptr<AtomicFileWriter> writer = container_->read(atomicFileWriterProvider);
    const char* files[] = {kThemeFile, kLanguageFile, kDateFormatFile, kNumberFormatFile};
    EXPECT_TRUE(QTest::qWaitFor([&] {
      for (const char* name : files) {
        if (writer->hasPendingWrite(folder_.file(name))) return false;
      }
      return true;
    }));
    container_.reset();
  }

  // The application-support folder: the default document, its backups.
  [[nodiscard]] QString supportFolder() const { return folder_.file("support"); }

  // Runs the queued calls posted so far, and those they post in turn once.
  static void runQueued() {
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&reached] { return reached; }));
  }

  PreferenceFolder folder_;
  std::unique_ptr<StateContainer> container_;
};

}  // namespace pv::testsupport
