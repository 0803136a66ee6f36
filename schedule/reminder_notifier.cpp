#include "schedule/reminder_notifier.h"

namespace pv {

ReminderNotifier::~ReminderNotifier() = default;

QString toString(ReminderNotificationCapability capability) {
  switch (capability) {
    case ReminderNotificationCapability::available: return QStringLiteral("available");
    case ReminderNotificationCapability::unavailable: return QStringLiteral("unavailable");
    case ReminderNotificationCapability::notRequested: return QStringLiteral("notRequested");
    case ReminderNotificationCapability::denied: return QStringLiteral("denied");
    case ReminderNotificationCapability::notInstalled: return QStringLiteral("notInstalled");
  }
  return QStringLiteral("unavailable");
}

QString toString(ReminderShowResult result) {
  switch (result) {
    case ReminderShowResult::delivered: return QStringLiteral("delivered");
    case ReminderShowResult::unconfirmed: return QStringLiteral("unconfirmed");
    case ReminderShowResult::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("failed");
}

}  // namespace pv
