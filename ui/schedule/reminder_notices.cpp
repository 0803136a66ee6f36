#include "ui/schedule/reminder_notices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/schedule/reminder_disclosure_dialog.h"

namespace pv {
namespace {

// The panel's content: an info symbol and what the column it gives holds.
QVBoxLayout* tintedPanel(QWidget& panel, const char* name) {
  panel.setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(&panel);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  auto* symbol = plainLabel(&panel);
  symbol->setPixmap(panel.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
  row->addWidget(symbol, 0, Qt::AlignTop);
  auto* content = new QVBoxLayout();
  content->setSpacing(6);
  row->addLayout(content, 1);
  return content;
}

QLabel* noticeText(QWidget& panel, const QString& words, const char* name) {
  auto* text = plainLabel(words, &panel);
  text->setObjectName(QString::fromLatin1(name));
  text->setWordWrap(true);
  return text;
}

}  // namespace

std::optional<QString> reminderWontFireText(ReminderNotificationCapability capability) {
  switch (capability) {
    case ReminderNotificationCapability::available: return std::nullopt;
    case ReminderNotificationCapability::notRequested:
      return QStringLiteral("This reminder won't fire yet \u2014 notifications aren't enabled.");
    case ReminderNotificationCapability::denied:
      return QStringLiteral("This reminder won't fire \u2014 notifications were declined. Enable them in your "
                            "operating system's notification settings.");
    case ReminderNotificationCapability::unavailable:
      return QStringLiteral("This reminder won't fire \u2014 this system has no notification service Pennyvane "
                            "Loftdesk can reach right now.");
    case ReminderNotificationCapability::notInstalled:
      return QStringLiteral("Reminders won't fire \u2014 this copy of Pennyvane Loftdesk was not installed the normal "
                            "way. Install it from the setup file to enable them.");
  }
  return std::nullopt;
}

const QString LeadDaysOffNotice::kText = QStringLiteral("0 means this reminder is off. Enter 1 or more to turn it on.");

LeadDaysOffNotice::LeadDaysOffNotice(QWidget* parent) : TintedPanel(parent) {
  QVBoxLayout* content = tintedPanel(*this, "reminder-lead-days-off-notice");
  content->addWidget(noticeText(*this, kText, "reminder-lead-days-off-notice-text"));
}

ReminderWontFireNotice::ReminderWontFireNotice(StateContainer& container, QWidget* parent)
    : TintedPanel(parent), container_(container) {
  QVBoxLayout* content = tintedPanel(*this, "reminder-wont-fire-notice");
  text_ = noticeText(*this, QString(), "reminder-wont-fire-notice-text");
  content->addWidget(text_);
  enable_ = new QPushButton(QStringLiteral("Enable"), this);
  enable_->setObjectName(QStringLiteral("reminder-wont-fire-enable"));
  content->addWidget(enable_, 0, Qt::AlignLeft);
  connect(enable_, &QPushButton::clicked, this,
          [this] { (void)requestReminderPermissionWithDisclosure(this, container_); });
  container_.observe(this, reminderNotificationCapabilityProvider,
                     [this](const AsyncValue<ReminderNotificationCapability>& capability) {
                       const ReminderNotificationCapability* known = capability.dataOrNull();
                       showCapability(known != nullptr ? std::optional(*known) : std::nullopt);
                     });
}

void ReminderWontFireNotice::showCapability(std::optional<ReminderNotificationCapability> capability) {
  const std::optional<QString> words = capability ? reminderWontFireText(*capability) : std::nullopt;
  setVisible(words.has_value());
  text_->setText(words.value_or(QString()));
  enable_->setVisible(capability == ReminderNotificationCapability::notRequested);
}

}  // namespace pv
