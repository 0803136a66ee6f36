// The removal of one of the account's own devices as the devices screens
// start it: the choice of how, the lost-device confirmation, the progress
// dialog of either path over the app's state, the refreshes once it is over,
// and the row's Remove device button. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

struct DeviceEnrollmentRecord;

// The removal progress dialog over `over`'s window, running the removal of
// `targetDeviceId`; finishes when the dialog closes. A click outside does
// not close it.
QFuture<void> showOwnerDeviceRemoveProgressDialog(StateContainer& container, QWidget* over,
                                                  const QString& targetDeviceId, const QString& userUid);
// As above for the lost-device flow, over the app's lost-device actions and
// pending store.
QFuture<void> showOwnerDeviceLostProgressDialog(StateContainer& container, QWidget* over,
                                                const QString& targetDeviceId, const QString& userUid);

// Asks how to remove the device (unless `lostOrStolen`), confirms the lost
// path, runs the chosen removal and then has the user's trust report and
// ring lists read again. Stops quietly when `context` goes. Finishes when
// the flow is over.
QFuture<void> confirmAndRemoveActiveDevice(StateContainer& container, QWidget* context,
                                           const DeviceEnrollmentRecord& record, const QString& userUid,
                                           bool lostOrStolen = false);

// The tonal "Remove device" of an active device's row, keyed
// "remove-device-" + device id.
[[nodiscard]] QWidget* removeDeviceButton(StateContainer& container, const DeviceEnrollmentRecord& record,
                                          const QString& userUid, QWidget* parent);

}  // namespace pv
