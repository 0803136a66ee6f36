// The D-Bus notifier against a fake notification service, both on a private
// session bus that scripts/session_bus.sh starts (dbus-run-session). Without
// a session bus every test is skipped and says why.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "core/date_format.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/reminder_check.h"
#include "schedule/reminder_plugin_notifier.h"
#include "schedule/reminder_preferences.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using Capability = ReminderNotificationCapability;
using testsupport::spinUntil;

const QString kService = QString::fromLatin1(kNotificationsService);
const QString kPath = u"/org/freedesktop/Notifications"_s;

// The service's side of the desktop's notification protocol: what the
// notifier calls, recorded; ids handed out from 41 on.
class FakeNotificationService final : public QDBusVirtualObject {
 public:
  struct Notified {
    QString application;
    uint replaces = 0;
    QString summary;
    QString body;
    uint given = 0;
  };

  bool failNotify = false;
  bool failCapabilities = false;
  std::vector<Notified> notified;
  int capabilitiesAsked = 0;

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kService) return false;
    const QList<QVariant> args = message.arguments();
    if (message.member() == u"GetCapabilities"_s) {
      ++capabilitiesAsked;
      connection.send(failCapabilities ? message.createErrorReply(QDBusError::Failed, u"broken"_s)
                                       : message.createReply(QVariant(QStringList{u"body"_s})));
      return true;
    }
    if (message.member() == u"Notify"_s && args.size() == 8) {
      if (failNotify) {
        connection.send(message.createErrorReply(u"org.freedesktop.Notifications.Error.Busy"_s, u"try later"_s));
        return true;
      }
      const uint replaces = args[1].toUInt();
      const uint given = replaces != 0 ? replaces : ++lastId_;
      notified.push_back({args[0].toString(), replaces, args[3].toString(), args[4].toString(), given});
      connection.send(message.createReply(QVariant(given)));
      return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    return true;
  }

 private:
  uint lastId_ = 40;
};

// The lines logged while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
      lines().push_back(line);
    });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  static QStringList& lines() {
    static QStringList kept;
    return kept;
  }

 private:
  QtMessageHandler previous_ = nullptr;
};

template <class T>
T settled(const QFuture<T>& future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  return future.result();
}

bool initialized(const QFuture<void>& future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  return holdsValue(future);
}

class NotifierOnSessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ensureApplication();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no session bus: run through scripts/session_bus.sh";
    }
    clientBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"reminders"_s);
    serviceBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-notifications"_s);
    if (!clientBus_.isConnected() || !serviceBus_.isConnected()) {
      GTEST_SKIP() << "the session bus cannot be reached: " << clientBus_.lastError().message().toStdString();
    }
    ASSERT_TRUE(serviceBus_.registerVirtualObject(kPath, &service));
  }
  void TearDown() override {
    notifier.reset();
    if (serviceBus_.isConnected()) {
      serviceBus_.unregisterService(kService);
      serviceBus_.unregisterObject(kPath);
    }
    QDBusConnection::disconnectFromBus(u"reminders"_s);
    QDBusConnection::disconnectFromBus(u"fake-notifications"_s);
  }
  bool startService() { return serviceBus_.registerService(kService); }
  void stopService() { serviceBus_.unregisterService(kService); }
  bool activatable() {
    const QDBusReply<QStringList> names = clientBus_.interface()->activatableServiceNames();
    return names.isValid() && names.value().contains(kService);
  }

  QTemporaryDir folder;
  std::shared_ptr<QSettingsReminderPreferences> preferences =
      std::make_shared<QSettingsReminderPreferences>(QDir(folder.path()).filePath(u"prefs.ini"_s));
  std::shared_ptr<PluginReminderNotifier> notifier = std::make_shared<PluginReminderNotifier>(preferences, u"reminders"_s);
  FakeNotificationService service;

 private:
  QDBusConnection clientBus_{QString()};
  QDBusConnection serviceBus_{QString()};
};

TEST_F(NotifierOnSessionBus, WithoutTheServiceItStaysUnavailableAndShowsFail) {
  if (activatable()) GTEST_SKIP() << "this bus can start a real notification service";
  EXPECT_EQ(settled(notifier->checkAvailability()), Capability::unavailable) << "not initialised";
  EXPECT_FALSE(initialized(notifier->initialize()));
  EXPECT_FALSE(notifier->ready());
  markReminderPermissionAsked(*preferences);
  EXPECT_EQ(settled(notifier->checkAvailability()), Capability::unavailable);
  const LogCapture log;
  EXPECT_EQ(settled(notifier->show(u"Due 05/01/2024."_s, 7, u"Upcoming scheduled transaction"_s)),
            ReminderShowResult::failed);
  EXPECT_TRUE(service.notified.empty());
  ASSERT_EQ(LogCapture::lines().size(), 1);
  EXPECT_TRUE(LogCapture::lines()[0].startsWith(u"PluginReminderNotifier.show: failed \u2014 "_s));
}

TEST_F(NotifierOnSessionBus, AsksNothingUntilPermissionIsRequestedThenAnswersAvailable) {
  ASSERT_TRUE(startService());
  ASSERT_TRUE(initialized(notifier->initialize()));
  EXPECT_EQ(service.capabilitiesAsked, 0) << "initialising asks nothing";
  EXPECT_EQ(settled(notifier->checkAvailability()), Capability::notRequested);
  EXPECT_FALSE(reminderPermissionAsked(*preferences));

  EXPECT_EQ(settled(notifier->requestPermission()), Capability::available);
  EXPECT_TRUE(reminderPermissionAsked(QSettingsReminderPreferences(QDir(folder.path()).filePath(u"prefs.ini"_s))));
  EXPECT_EQ(settled(notifier->checkAvailability()), Capability::available);

  // A service that does not answer is no refusal: Linux has none.
  service.failCapabilities = true;
  EXPECT_EQ(settled(notifier->checkAvailability()), Capability::unavailable);
  service.failCapabilities = false;
  stopService();
  EXPECT_EQ(settled(notifier->checkAvailability()), Capability::unavailable);
}

TEST_F(NotifierOnSessionBus, ShowsReplaceTheirOwnEarlierNotificationOnly) {
  ASSERT_TRUE(startService());
  ASSERT_TRUE(initialized(notifier->initialize()));
  EXPECT_EQ(settled(notifier->show(u"Rent \u2014 due 05/01/2024."_s, 1234, u"Upcoming scheduled transaction"_s)),
            ReminderShowResult::delivered);
  EXPECT_EQ(settled(notifier->show(u"Due 05/02/2024."_s, 99, u"Upcoming scheduled transaction"_s)),
            ReminderShowResult::delivered);
  EXPECT_EQ(settled(notifier->show(u"Rent \u2014 due 06/01/2024."_s, 1234, u"Upcoming scheduled transaction"_s)),
            ReminderShowResult::delivered);
  ASSERT_EQ(service.notified.size(), 3U);
  EXPECT_EQ(service.notified[0].application, u"Pennyvane Loftdesk"_s);
  EXPECT_EQ(service.notified[0].summary, u"Upcoming scheduled transaction"_s);
  EXPECT_EQ(service.notified[0].body, u"Rent \u2014 due 05/01/2024."_s);
  EXPECT_EQ(service.notified[0].replaces, 0U) << "our id is never sent: the service picks its own";
  EXPECT_EQ(service.notified[1].replaces, 0U);
  EXPECT_EQ(service.notified[2].replaces, service.notified[0].given);

  service.failNotify = true;
  const LogCapture log;
  EXPECT_EQ(settled(notifier->show(u"Due 05/03/2024."_s, 5, u"Upcoming scheduled transaction"_s)),
            ReminderShowResult::failed);
  ASSERT_EQ(LogCapture::lines().size(), 1);
  EXPECT_EQ(LogCapture::lines()[0],
            u"PluginReminderNotifier.show: failed \u2014 org.freedesktop.Notifications.Error.Busy: try later\n"
            u". Treated as failed, not delivered; runReminderCheck retries it next check."_s);
}

TEST_F(NotifierOnSessionBus, ACheckOverTheBusDeliversOnceAndRemembersIt) {
  ASSERT_TRUE(startService());
  ASSERT_TRUE(initialized(notifier->initialize()));
  (void)settled(notifier->requestPermission());
  const QDate next(2024, 5, 10);
  const std::vector<ScheduledTransaction> schedules = {ScheduledTransaction{
      .id = 17, .comment = u"Rent"_s, .anchorDate = next, .nextDate = next, .reminderLeadDays = 3}};
  const QDateTime now(QDate(2024, 5, 8), QTime(12, 0));
  for (int run = 0; run < 2; ++run) {
    (void)settled(runReminderCheck(LoftdeskDateFormat(DateOrder::yearFirst), u"default::1"_s, notifier, preferences,
                                   now, schedules));
  }
  ASSERT_EQ(service.notified.size(), 1U);
  EXPECT_EQ(service.notified[0].body, u"Rent \u2014 due 2024-05-10."_s);
  EXPECT_EQ(loadNotifiedKeys(*preferences, u"default::1"_s), (std::set<QString>{u"17:2024-05-10T00:00:00.000"_s}));
}

}  // namespace
}  // namespace pv

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
