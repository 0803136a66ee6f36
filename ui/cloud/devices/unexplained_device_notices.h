// The warnings at the top of the signed-in Cloud Devices page about active
// devices of the ring that this computer cannot trace back to a device it
// trusts, with the ways out: check, remove, sign out everywhere, "This was
// me" and "Not now". UI thread only.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/unexplained_device_state.h"

class QVBoxLayout;

namespace pv {

class ReportedErrors;
struct DeviceEnrollmentRecord;

// The notice cards, drawn from the user's trust report, acknowledgements
// and "Not now" set. With none to show it is hidden and takes no room;
// otherwise it scrolls beyond its height limit, which follows the window.
class UnexplainedDeviceNotices final : public QScrollArea {
 public:
  struct Actions {
    std::function<void(const QString& deviceId)> check;
    std::function<void(const DeviceEnrollmentRecord& record)> remove;
    std::function<void(const DeviceEnrollmentRecord& record)> signOutEverywhere;
    std::function<void()> reviewDevices;
  };

  UnexplainedDeviceNotices(StateContainer& container, QString userUid, Actions actions, QWidget* parent = nullptr);
  // Leaves the remove and sign-out-everywhere buttons out while set.
  void setRemovalBlocked(bool blocked);
  [[nodiscard]] QSize sizeHint() const override;
  // Told whether any notice is shown after each redraw.
  std::function<void(bool shown)> shownChanged;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  // A notice's card is made anew only when that notice changed.
  void apply();
  QWidget* noticeCard(const UnexplainedNotice& notice, QWidget* parent);
  void fitHeight();

  StateContainer& container_;
  QString userUid_;
  Actions actions_;
  bool removalBlocked_ = true;
  std::shared_ptr<ReportedErrors> reported_;
  QWidget* cardsBox_ = nullptr;
  std::unique_ptr<KeyedRows<UnexplainedNotice>> cards_;
  QPointer<QObject> watchedWindow_;
  StateSubscription reportWatch_;
  StateSubscription acknowledgedWatch_;
  StateSubscription notNowWatch_;
  StateSubscription badgeWatch_;
};

// The notices with the page's actions: check asks for the device to be
// verified, remove and sign out everywhere start the removal flow (the
// latter as lost or stolen), review devices shows the Other devices tab;
// removal is blocked unless this computer's removal eligibility allows it.
[[nodiscard]] QWidget* unexplainedDeviceNoticesHost(StateContainer& container, const QString& userUid,
                                                    QWidget* parent);

}  // namespace pv
