// The "Reminders" section of the Account tab: whether the system lets
// reminders show as notifications, "Enable reminders" while permission was
// never asked, why reminders won't fire when they can't, and how reminders
// work. It keeps no state and follows the capability. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "app/state/state_fwd.h"

class QLabel;
class QPushButton;

namespace pv {

enum class ReminderNotificationCapability;

// "Enabled", "Not yet enabled", "Declined", ...
[[nodiscard]] QString reminderStatusWord(ReminderNotificationCapability capability);
// Why reminders won't fire; none while they can or can be enabled here.
[[nodiscard]] std::optional<QString> reminderSectionNotice(ReminderNotificationCapability capability);

class ReminderNotificationsSection final : public QWidget {
 public:
  // `container` must outlive the section.
  explicit ReminderNotificationsSection(StateContainer& container, QWidget* parent = nullptr);

 private:
  StateContainer& container_;
  QLabel* status_;
  QPushButton* enable_;
  QWidget* notice_ = nullptr;
};

}  // namespace pv
