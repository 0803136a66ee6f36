#include "schedule/reminder_plugin_notifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <utility>

#include "core/error.h"
#include "schedule/reminder_preferences.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcReminders, "pv.schedule.reminders")

// Each call is bounded; two of them (initialize) stay inside start-up's
// limit for its steps.
constexpr int kCallTimeoutMs = 9000;
const char* const kNotificationsPath = "/org/freedesktop/Notifications";
const char* const kApplicationName = "Pennyvane Loftdesk";

QDBusConnection busNamed(const QString& name) {
  return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

QDBusMessage busCall(const char* method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

QDBusMessage notificationsCall(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(kNotificationsService),
                                        QString::fromLatin1(kNotificationsPath),
                                        QString::fromLatin1(kNotificationsService), QString::fromLatin1(method));
}

// Sends `message` and hands its reply (or error) to `done` on `anchor`'s
// thread, unless `anchor` goes first.
void call(QObject* anchor, const QDBusConnection& connection, const QDBusMessage& message,
          std::function<void(const QDBusMessage&)> done) {
  const QDBusPendingCall pending = connection.asyncCall(message, kCallTimeoutMs);
  auto* watcher = new QDBusPendingCallWatcher(pending, anchor);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, anchor,
                   [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     done(finished->reply());
                   });
}

bool answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

QString errorText(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ErrorMessage) return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
  return QStringLiteral("the notification service gave no notification id");
}

// No stack trace is kept here: the line after the error is empty.
void logShowFailure(const QString& error) {
  qCWarning(lcReminders).noquote() << QStringLiteral("PluginReminderNotifier.show: failed \u2014 ") + error +
                                          QStringLiteral("\n. Treated as failed, not delivered; runReminderCheck "
                                                         "retries it next check.");
}

template <class T>
QFuture<T> readyFuture(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

}  // namespace

PluginReminderNotifier::PluginReminderNotifier(std::shared_ptr<ReminderPreferences> preferences,
                                               QString connectionName)
    : preferences_(std::move(preferences)),
      connectionName_(std::move(connectionName)),
      anchor_(std::make_unique<QObject>()) {}

PluginReminderNotifier::~PluginReminderNotifier() = default;

QFuture<void> PluginReminderNotifier::initialize() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  const auto fail = [promise](const QString& why) {
    promise->setException(std::make_exception_ptr(Error("reminders: " + why.toStdString())));
    promise->finish();
  };
  const QDBusConnection connection = busNamed(connectionName_);
  if (!connection.isConnected()) {
    fail(QStringLiteral("no D-Bus session bus (") + connection.lastError().message() + u')');
    return result;
  }
  const QString service = QString::fromLatin1(kNotificationsService);
  QDBusMessage owned = busCall("NameHasOwner");
  owned << service;
  call(anchor_.get(), connection, owned, [this, connection, service, promise, fail](const QDBusMessage& reply) {
    if (answered(reply) && reply.arguments().value(0).toBool()) {
      ready_ = true;
      promise->finish();
      return;
    }
    // Most desktops start their notification service on its first call.
    call(anchor_.get(), connection, busCall("ListActivatableNames"),
         [this, service, promise, fail](const QDBusMessage& names) {
           if (answered(names) && names.arguments().value(0).toStringList().contains(service)) {
             ready_ = true;
             promise->finish();
             return;
           }
           fail(QStringLiteral("no notification service on the session bus"));
         });
  });
  return result;
}

QFuture<ReminderNotificationCapability> PluginReminderNotifier::capability() {
  if (!ready_) return readyFuture(ReminderNotificationCapability::unavailable);
  if (!reminderPermissionAsked(*preferences_)) return readyFuture(ReminderNotificationCapability::notRequested);
  auto promise = std::make_shared<QPromise<ReminderNotificationCapability>>();
  promise->start();
  QFuture<ReminderNotificationCapability> result = promise->future();
  call(anchor_.get(), busNamed(connectionName_), notificationsCall("GetCapabilities"),
       [promise](const QDBusMessage& reply) {
         promise->addResult(answered(reply) ? ReminderNotificationCapability::available
                                            : ReminderNotificationCapability::unavailable);
         promise->finish();
       });
  return result;
}

QFuture<ReminderNotificationCapability> PluginReminderNotifier::checkAvailability() { return capability(); }

QFuture<ReminderNotificationCapability> PluginReminderNotifier::requestPermission() {
  markReminderPermissionAsked(*preferences_);
  return capability();
}

QFuture<ReminderShowResult> PluginReminderNotifier::show(const QString& body, int id, const QString& title) {
  if (!ready_) {
    logShowFailure(QStringLiteral("the notifier is not initialised"));
    return readyFuture(ReminderShowResult::failed);
  }
  const auto earlier = shown_.find(id);
  const uint replaces = earlier == shown_.end() ? 0U : earlier->second;
  QDBusMessage notify = notificationsCall("Notify");
  notify << QString::fromLatin1(kApplicationName) << replaces << QString() << title << body << QStringList()
         << QVariantMap() << -1;
  auto promise = std::make_shared<QPromise<ReminderShowResult>>();
  promise->start();
  QFuture<ReminderShowResult> result = promise->future();
  call(anchor_.get(), busNamed(connectionName_), notify, [this, id, promise](const QDBusMessage& reply) {
    const QVariant given = answered(reply) ? reply.arguments().value(0) : QVariant();
    if (given.metaType().id() == QMetaType::UInt) {
      shown_.insert_or_assign(id, given.toUInt());
      promise->addResult(ReminderShowResult::delivered);
    } else {
      logShowFailure(errorText(reply));
      promise->addResult(ReminderShowResult::failed);
    }
    promise->finish();
  });
  return result;
}

std::shared_ptr<ReminderNotifier> makePlatformReminderNotifier() {
  return std::make_shared<PluginReminderNotifier>(std::make_shared<QSettingsReminderPreferences>());
}

}  // namespace pv
