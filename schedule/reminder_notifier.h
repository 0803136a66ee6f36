// How reminders reach the operating system: whether they can be shown, and
// showing one. Implementations finish their futures on the UI thread.
#pragma once

#include <QFuture>
#include <QString>

namespace pv {

enum class ReminderNotificationCapability {
  available,     // reminders can be shown
  unavailable,   // the notifier is not ready, or the platform failed
  notRequested,  // permission was never asked from this machine
  denied,        // asked, and the system refuses
  notInstalled,  // no notification service for this copy; screens only
};

// In this order: a better outcome first.
enum class ReminderShowResult { delivered, unconfirmed, failed };

// "available", "notRequested", …: the value's own name.
[[nodiscard]] QString toString(ReminderNotificationCapability capability);
[[nodiscard]] QString toString(ReminderShowResult result);

class ReminderNotifier {
 public:
  virtual ~ReminderNotifier();

  // Finishes when the notifier is ready; fails when it cannot be. Asks the
  // user nothing.
  [[nodiscard]] virtual QFuture<void> initialize() = 0;
  // Never fails: every failure is `unavailable`.
  [[nodiscard]] virtual QFuture<ReminderNotificationCapability> checkAvailability() = 0;
  // Asks the user through the system, then answers as checkAvailability.
  [[nodiscard]] virtual QFuture<ReminderNotificationCapability> requestPermission() = 0;
  // Shows one notification; `id` names it (the same id replaces an earlier
  // one of this run). Never fails: every failure is `failed`.
  [[nodiscard]] virtual QFuture<ReminderShowResult> show(const QString& body, int id, const QString& title) = 0;
};

}  // namespace pv
