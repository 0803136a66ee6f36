#include "ui/settings/account/reminder_notifications_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/state/future_value.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/schedule/reminder_disclosure_dialog.h"
#include "ui/settings/settings_icons.h"
#include "ui/settings/settings_rows.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

QString reminderStatusWord(ReminderNotificationCapability capability) {
  switch (capability) {
    case ReminderNotificationCapability::available: return u"Enabled"_s;
    case ReminderNotificationCapability::notRequested: return u"Not yet enabled"_s;
    case ReminderNotificationCapability::denied: return u"Declined"_s;
    case ReminderNotificationCapability::unavailable: return u"Unavailable on this system"_s;
    case ReminderNotificationCapability::notInstalled: return u"Not installed"_s;
  }
  return {};
}

std::optional<QString> reminderSectionNotice(ReminderNotificationCapability capability) {
  switch (capability) {
    case ReminderNotificationCapability::available:
    case ReminderNotificationCapability::notRequested: return std::nullopt;
    case ReminderNotificationCapability::denied:
      return u"Reminders won't fire \u2014 notifications for Pennyvane Loftdesk were declined. Enable them in your "
             u"operating system's notification settings to turn reminders back on."_s;
    case ReminderNotificationCapability::unavailable:
      return u"Reminders won't fire \u2014 this system has no notification service Pennyvane Loftdesk can reach "
             u"right now."_s;
    case ReminderNotificationCapability::notInstalled:
      return u"Reminders won't fire \u2014 this copy of Pennyvane Loftdesk was not installed the normal way. "
             u"Install it from the setup file to enable them."_s;
  }
  return std::nullopt;
}

ReminderNotificationsSection::ReminderNotificationsSection(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"ReminderNotificationsSection"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  QWidget* status = infoLine(u"reminders"_s, u"status"_s, u"Status"_s, u"Checking…"_s, this);
  status_ = status->findChild<QLabel*>(u"reminders-value-status"_s);
  column->addWidget(status);

  enable_ = new QPushButton(bellIcon(palette().color(QPalette::ButtonText)), literalText(u"Enable reminders"_s), this);
  enable_->setObjectName(u"reminders-enable"_s);
  enable_->hide();
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(enable_);
  buttonRow->addStretch(1);
  column->addLayout(buttonRow);
  connect(enable_, &QPushButton::clicked, this,
          [this] { (void)requestReminderPermissionWithDisclosure(this, container_); });

  auto* noticeSlot = new QVBoxLayout;
  noticeSlot->setContentsMargins(0, 0, 0, 0);
  column->addLayout(noticeSlot);

  QLabel* explanation = noteLine(
      u"A reminder appears as a system notification the set number of days before a scheduled transaction is due "
      u"\u2014 only for schedules whose own lead days is 1 or more; blank or 0 means no reminder for that schedule. "
      u"It only fires while Pennyvane Loftdesk is open, and only for schedules in the portfolio you currently have "
      u"open. Switching portfolios doesn't check the others."_s,
      this);
  explanation->setObjectName(u"reminders-explanation"_s);
  column->addWidget(explanation);

  container_.observe(this, reminderNotificationCapabilityProvider,
                     [this, noticeSlot](const AsyncValue<ReminderNotificationCapability>& capability) {
                       delete notice_;
                       notice_ = nullptr;
                       if (capability.isLoading()) {
                         status_->setText(u"Checking…"_s);
                       } else if (capability.hasError()) {
                         status_->setText(u"Could not check"_s);
                       } else {
                         status_->setText(reminderStatusWord(capability.value()));
                         if (const std::optional<QString> why = reminderSectionNotice(capability.value())) {
                           notice_ = diagnosticNotice(u"reminders"_s, u"wont-fire"_s, *why, this);
                           noticeSlot->addWidget(notice_);
                         }
                       }
                       enable_->setVisible(capability.hasData() &&
                                           capability.value() == ReminderNotificationCapability::notRequested);
                     });
}

}  // namespace pv
