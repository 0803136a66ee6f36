// The notices under a schedule's reminder field: an info symbol and text on a
// tinted rounded panel. Object names: "reminder-lead-days-off-notice" and
// "reminder-wont-fire-notice", their texts "-text" after the name, and the
// latter's "reminder-wont-fire-enable" button. UI thread only.
#pragma once

#include <QString>

#include <optional>

#include "ui/foundation/design/tinted_panel.h"

class QLabel;
class QPushButton;

namespace pv {

class StateContainer;
enum class ReminderNotificationCapability;

// Why a reminder will not fire under `capability`; none for `available`.
[[nodiscard]] std::optional<QString> reminderWontFireText(ReminderNotificationCapability capability);

// Shown while the lead days are 0.
class LeadDaysOffNotice final : public TintedPanel {
 public:
  explicit LeadDaysOffNotice(QWidget* parent = nullptr);
  static const QString kText;
};

// Follows the reminder capability: hidden while it loads and while reminders
// can fire; "Enable" (only while permission was never asked) opens the
// permission dialog. `container` must outlive the notice.
class ReminderWontFireNotice final : public TintedPanel {
 public:
  explicit ReminderWontFireNotice(StateContainer& container, QWidget* parent = nullptr);

 private:
  void showCapability(std::optional<ReminderNotificationCapability> capability);

  StateContainer& container_;
  QLabel* text_;
  QPushButton* enable_;
};

}  // namespace pv
