#include "app/state/state_container.h"
#include "ui/foundation/platform/announcer.h"

#include <QAccessible>
#include <QLabel>

namespace pv {

AccessibleAlertAnnouncer::AccessibleAlertAnnouncer() = default;
AccessibleAlertAnnouncer::~AccessibleAlertAnnouncer() = default;

bool AccessibleAlertAnnouncer::active() const { return QAccessible::isActive(); }

void AccessibleAlertAnnouncer::announce(const QString& text, Qt::LayoutDirection direction) {
  if (!speaker_) speaker_ = std::make_unique<QLabel>();
  speaker_->setLayoutDirection(direction);
  speaker_->setText(text);
  speaker_->setAccessibleName(text);
  QAccessibleEvent alert(speaker_.get(), QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

const ComputedProvider<std::shared_ptr<Announcer>> announcerProvider(
    QStringLiteral("announcerProvider"), [](Ref&) -> std::shared_ptr<Announcer> {
      return std::make_shared<AccessibleAlertAnnouncer>();
    });

}  // namespace pv
