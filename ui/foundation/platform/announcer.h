// Screen-reader announcements. The toolkit here has no announcement event,
// so the implementation raises an accessible alert carrying the text.
#pragma once

#include <QString>

#include <memory>

#include "app/state/state_fwd.h"

class QLabel;

namespace pv {

class Announcer {
 public:
  virtual ~Announcer() = default;
  // Whether the platform's accessibility support is on.
  [[nodiscard]] virtual bool active() const = 0;
  virtual void announce(const QString& text, Qt::LayoutDirection direction) = 0;
};

class AccessibleAlertAnnouncer final : public Announcer {
 public:
  AccessibleAlertAnnouncer();
  ~AccessibleAlertAnnouncer() override;
  [[nodiscard]] bool active() const override;
  void announce(const QString& text, Qt::LayoutDirection direction) override;

 private:
  std::unique_ptr<QLabel> speaker_;  // never shown: the alert's source and text
};

extern const ComputedProvider<std::shared_ptr<Announcer>> announcerProvider;

}  // namespace pv
