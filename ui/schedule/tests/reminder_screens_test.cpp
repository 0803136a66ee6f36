#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_preferences.h"
#include "schedule/reminder_state.h"
#include "schedule/tests/fake_reminder_notifier.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/schedule/reminder_disclosure_dialog.h"
#include "ui/schedule/reminder_notices.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using NoticeCapability = ReminderNotificationCapability;
using testsupport::FakeReminderNotifier;
using testsupport::spinUntil;

// A form's reminder area: both notices under each other, themed.
class ReminderScreens : public ::testing::Test {
 protected:
  ReminderScreens() {
    host.resize(460, 260);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(new LeadDaysOffNotice(&host));
    notice = new ReminderWontFireNotice(container, &host);
    layout->addWidget(notice);
    layout->addStretch();
    host.show();
  }
  template <class T>
  T* find(QWidget& in, const char* name) {
    T* found = in.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::optional<NoticeCapability> capability() {
    const AsyncValue<NoticeCapability> value = container.read(reminderNotificationCapabilityProvider);
    return value.hasData() ? std::optional(value.value()) : std::nullopt;
  }
  // Opens the dialog from the notice's button.
  ReminderDisclosureDialog* openDialog() {
    QTest::mouseClick(find<QPushButton>(host, "reminder-wont-fire-enable"), Qt::LeftButton);
    ReminderDisclosureDialog* dialog = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (dialog = host.findChild<ReminderDisclosureDialog*>()) != nullptr; }));
    if (dialog != nullptr) {
      EXPECT_TRUE(spinUntil([&] { return dialog->isVisible(); }));
    }
    return dialog;
  }
  bool closed() {
    return spinUntil([&] { return host.findChild<ReminderDisclosureDialog*>() == nullptr; });
  }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  QTemporaryDir folder;
  QString prefsPath = QDir(folder.path()).filePath(u"prefs.ini"_s);
  std::shared_ptr<FakeReminderNotifier> notifier = std::make_shared<FakeReminderNotifier>();
  StateContainer container{{
      Override::of(reminderNotifierProvider,
                   ComputedProvider<std::shared_ptr<ReminderNotifier>>(
                       u"reminderNotifierProvider"_s, [this](Ref&) -> std::shared_ptr<ReminderNotifier> { return notifier; })),
      Override::of(reminderPreferencesProvider,
                   ComputedProvider<std::shared_ptr<ReminderPreferences>>(
                       u"reminderPreferencesProvider"_s,
                       [this](Ref&) -> std::shared_ptr<ReminderPreferences> {
                         return std::make_shared<QSettingsReminderPreferences>(prefsPath);
                       })),
  }};
  QWidget host;
  ReminderWontFireNotice* notice = nullptr;
};

TEST_F(ReminderScreens, TheNoticeSaysWhyAReminderWontFireAndOffersEnableOnlyBeforeAsking) {
  EXPECT_EQ(find<QLabel>(host, "reminder-lead-days-off-notice-text")->text(),
            u"0 means this reminder is off. Enter 1 or more to turn it on."_s);
  struct Case {
    NoticeCapability capability;
    const char16_t* text;  // empty: the notice is hidden
    bool enable;
  };
  const Case cases[] = {
      {NoticeCapability::notRequested, u"This reminder won't fire yet \u2014 notifications aren't enabled.", true},
      {NoticeCapability::denied,
       u"This reminder won't fire \u2014 notifications were declined. Enable them in your operating system's "
       u"notification settings.",
       false},
      {NoticeCapability::unavailable,
       u"This reminder won't fire \u2014 this system has no notification service Pennyvane Loftdesk can reach right "
       u"now.",
       false},
      {NoticeCapability::notInstalled,
       u"Reminders won't fire \u2014 this copy of Pennyvane Loftdesk was not installed the normal way. Install it "
       u"from the setup file to enable them.",
       false},
      {NoticeCapability::available, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.capability).toStdString());
    notifier->capability = c.capability;
    refreshReminderNotificationCapability(container);
    ASSERT_TRUE(spinUntil([&] { return capability() == c.capability; }));
    const QString expected = QString::fromUtf16(c.text);
    EXPECT_EQ(notice->isVisible(), !expected.isEmpty());
    if (expected.isEmpty()) continue;
    EXPECT_EQ(find<QLabel>(host, "reminder-wont-fire-notice-text")->text(), expected);
    EXPECT_EQ(find<QPushButton>(host, "reminder-wont-fire-enable")->isVisible(), c.enable);
    testsupport::saveScreenshot(host, u"reminder_notices_"_s + toString(c.capability));
  }
}

TEST_F(ReminderScreens, ContinueAsksForPermissionAndEveryScreenReadsTheCapabilityAgain) {
  notifier->capability = NoticeCapability::notRequested;
  notifier->afterRequest = NoticeCapability::available;
  refreshReminderNotificationCapability(container);
  ASSERT_TRUE(spinUntil([&] { return capability() == NoticeCapability::notRequested; }));
  ReminderDisclosureDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), u"Allow reminder notifications?"_s);
  EXPECT_EQ(find<QLabel>(*dialog, "reminder-disclosure-title")->text(), u"Allow reminder notifications?"_s);
  EXPECT_EQ(find<QLabel>(*dialog, "reminder-disclosure-text")->text(),
            u"Pennyvane Loftdesk would like to show a system notification when a scheduled transaction's reminder "
            u"date arrives. Your operating system will ask you to confirm."_s);
  QPushButton* goOn = find<QPushButton>(*dialog, "reminder-disclosure-continue");
  EXPECT_EQ(goOn->text(), u"Continue"_s);
  EXPECT_TRUE(goOn->isDefault());
  EXPECT_EQ(find<QPushButton>(*dialog, "reminder-disclosure-not-now")->text(), u"Not now"_s);
  testsupport::saveScreenshot(*dialog, u"reminder_disclosure_dialog"_s);

  const int asked = notifier->availabilityAsked;
  QTest::mouseClick(goOn, Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_EQ(notifier->permissionAsked, 1);
  ASSERT_TRUE(spinUntil([&] { return capability() == NoticeCapability::available; }));
  EXPECT_GT(notifier->availabilityAsked, asked);
  EXPECT_FALSE(notice->isVisible());
}

TEST_F(ReminderScreens, NotNowOrEscapeAsksNothingAndLeavesThePreferenceUnset) {
  notifier->capability = NoticeCapability::notRequested;
  notifier->afterRequest = NoticeCapability::available;
  refreshReminderNotificationCapability(container);
  ASSERT_TRUE(spinUntil([&] { return capability() == NoticeCapability::notRequested; }));
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Not now");
    ReminderDisclosureDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    if (escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      QTest::mouseClick(find<QPushButton>(*dialog, "reminder-disclosure-not-now"), Qt::LeftButton);
    }
    ASSERT_TRUE(closed());
  }
  QApplication::processEvents();
  EXPECT_EQ(notifier->permissionAsked, 0);
  EXPECT_EQ(capability(), NoticeCapability::notRequested);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(QSettings(prefsPath, QSettings::IniFormat).contains(
      QString::fromLatin1(kReminderPermissionAskedPreference)));
}

}  // namespace
}  // namespace pv
