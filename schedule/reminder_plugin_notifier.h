// The reminder notifier of this platform: the desktop's notification service
// (org.freedesktop.Notifications) over the D-Bus session bus. Linux knows no
// per-application refusal, so it never answers `denied`: the capability is
// `unavailable` before initialize() succeeds or when the service does not
// answer, `notRequested` until permission was asked once from this machine,
// and `available` otherwise. UI thread only; its futures finish there.
#pragma once

#include <QString>

#include <map>
#include <memory>

#include "schedule/reminder_notifier.h"

class QObject;

namespace pv {

class ReminderPreferences;

inline constexpr const char* kNotificationsService = "org.freedesktop.Notifications";

class PluginReminderNotifier final : public ReminderNotifier {
 public:
  // `connectionName` names a bus connection already opened with
  // QDBusConnection::connectToBus; empty for the session bus.
  explicit PluginReminderNotifier(std::shared_ptr<ReminderPreferences> preferences, QString connectionName = {});
  ~PluginReminderNotifier() override;
  PluginReminderNotifier(const PluginReminderNotifier&) = delete;
  PluginReminderNotifier& operator=(const PluginReminderNotifier&) = delete;

  // Ready once the notification service is running or can be started on
  // demand; fails without a bus or a service. Shows and asks nothing.
  [[nodiscard]] QFuture<void> initialize() override;
  [[nodiscard]] QFuture<ReminderNotificationCapability> checkAvailability() override;
  // Marks permission asked (a failed write is dropped), then answers as
  // checkAvailability: the desktop asks nobody.
  [[nodiscard]] QFuture<ReminderNotificationCapability> requestPermission() override;
  // Notify; an id shown before in this run replaces that notification (the
  // service's own id is sent as replaces_id). A failure is logged.
  [[nodiscard]] QFuture<ReminderShowResult> show(const QString& body, int id, const QString& title) override;

  [[nodiscard]] bool ready() const noexcept { return ready_; }

 private:
  [[nodiscard]] QFuture<ReminderNotificationCapability> capability();

  std::shared_ptr<ReminderPreferences> preferences_;
  QString connectionName_;
  bool ready_ = false;
  // Our ids to the service's ids of this run.
  std::map<int, unsigned> shown_;
  // Parent of the pending calls' watchers: they end with the notifier.
  std::unique_ptr<QObject> anchor_;
};

// A notifier over the session bus and the platform's preferences.
[[nodiscard]] std::shared_ptr<ReminderNotifier> makePlatformReminderNotifier();

}  // namespace pv
