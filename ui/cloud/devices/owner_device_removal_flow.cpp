#include "ui/cloud/devices/owner_device_removal_flow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>
#include <utility>

#include "app/state/state_container.h"
#include "cloud/blobs/owner_device_removal_run.h"
#include "cloud/flows/devices/lost_device_removal.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "ui/cloud/devices/owner_device_removal_dialogs.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/devices/unexplained_device_state.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/foundation/design/dialog_placement.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* flowApp() { return QCoreApplication::instance(); }

template <class T>
QFuture<T> stateGone() {
  return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(StateError("the application's state has gone")));
}

}  // namespace

QFuture<void> showOwnerDeviceRemoveProgressDialog(StateContainer& container, QWidget* over,
                                                  const QString& targetDeviceId, const QString& userUid) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  auto* dialog = new OwnerDeviceRemoveProgressDialog(
      [state, lifetime, targetDeviceId, userUid](const std::function<bool()>& isActive) {
        if (lifetime.expired()) return stateGone<std::optional<OwnerDeviceRemovalResult>>();
        return runOwnerDeviceRemoval(*state, targetDeviceId, userUid, isActive);
      },
      dialogParent(over));
  return openUntilClosed(dialog);
}

QFuture<void> showOwnerDeviceLostProgressDialog(StateContainer& container, QWidget* over,
                                                const QString& targetDeviceId, const QString& userUid) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  auto* dialog = new OwnerDeviceLostProgressDialog(
      [state, lifetime, targetDeviceId, userUid](bool alreadyRemoved) {
        if (lifetime.expired()) return stateGone<LostDeviceOutcome>();
        return removeLostDevice(*state, alreadyRemoved, targetDeviceId, userUid);
      },
      dialogParent(over));
  return openUntilClosed(dialog);
}

QFuture<void> confirmAndRemoveActiveDevice(StateContainer& container, QWidget* context,
                                           const DeviceEnrollmentRecord& record, const QString& userUid,
                                           bool lostOrStolen) {
  const QString label = removalDeviceLabel(record);
  const QString target = record.deviceId;
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  QPointer<QWidget> screen(context);
  const QFuture<OwnerDeviceRemoveChoice> choice =
      lostOrStolen ? QtFuture::makeReadyFuture(OwnerDeviceRemoveChoice::lostOrStolen)
                   : showOwnerDeviceRemoveChoiceDialog(context, label);
  const QFuture<bool> ran = thenOn(flowApp(), choice, [=](OwnerDeviceRemoveChoice chosen) -> QFuture<bool> {
    if (chosen == OwnerDeviceRemoveChoice::cancel || screen.isNull() || lifetime.expired()) {
      return QtFuture::makeReadyFuture(false);
    }
    if (chosen == OwnerDeviceRemoveChoice::stillHaveIt) {
      return thenOn(flowApp(), showOwnerDeviceRemoveProgressDialog(*state, screen, target, userUid),
                    [] { return true; });
    }
    return thenOn(flowApp(), showOwnerDeviceLostConfirmDialog(screen, label), [=](bool confirmed) -> QFuture<bool> {
      if (!confirmed || screen.isNull() || lifetime.expired()) return QtFuture::makeReadyFuture(false);
      return thenOn(flowApp(), showOwnerDeviceLostProgressDialog(*state, screen, target, userUid),
                    [] { return true; });
    });
  });
  return continueOn(flowApp(), ran, [state, lifetime, userUid](const QFuture<bool>& ended) {
    if (!holdsValue(ended) || !ended.result() || lifetime.expired()) return;
    refreshDeviceTrustReport(*state, userUid);
    // The ring listing serves the active devices of whichever id this device has.
    refreshRingDeviceLists(*state, userUid);
  });
}

QWidget* removeDeviceButton(StateContainer& container, const DeviceEnrollmentRecord& record, const QString& userUid,
                            QWidget* parent) {
  auto* button = new QPushButton(u"Remove device"_s, parent);
  button->setObjectName(u"remove-device-"_s + record.deviceId);
  button->setProperty("tonal", true);
  button->setAutoDefault(false);
  StateContainer* const state = &container;
  QObject::connect(button, &QPushButton::clicked, button, [state, record, userUid, button] {
    // The rows are drawn anew as their values arrive: the flow follows the
    // button's window rather than the button.
    (void)confirmAndRemoveActiveDevice(*state, button->window(), record, userUid);
  });
  return button;
}

}  // namespace pv
