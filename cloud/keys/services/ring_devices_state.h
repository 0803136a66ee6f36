// The state values of the account's device ring that the cloud screens
// share, each waiting first for the enrolment service: the devices this
// device's trusted-device registry holds, every enrolment record of the
// ring, and the other active devices. Each is made on first use and dropped
// when nothing watches it. UI thread only.
#pragma once

#include <QString>

#include <set>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;
class ReadCounter;

struct DeviceEnrollmentRecord;

// Counts the asks to read the user's trusted-device registry again; a
// value that reads the registry its own way watches it to read along.
extern const Family<QString, ControllerProvider<ReadCounter>> trustedDeviceReadsProvider;

// The device ids of the registry's full read for the user uid.
extern const Family<QString, FutureProvider<std::set<QString>>> trustedDeviceIdsProvider;

// The ring's enrolment records for the user uid as the ring transport lists
// them, every status included.
extern const Family<QString, FutureProvider<std::vector<DeviceEnrollmentRecord>>> allRingDevicesProvider;

struct ActiveRingDevicesKey {
  QString selfDeviceId;
  QString userUid;
  friend bool operator==(const ActiveRingDevicesKey&, const ActiveRingDevicesKey&) = default;
};
// The user's ring listing keeping the devices whose status is "active",
// this device left out.
extern const Family<ActiveRingDevicesKey, FutureProvider<std::vector<DeviceEnrollmentRecord>>>
    activeRingDevicesProvider;

// Has the registry read again for the user by whatever watches it.
void refreshTrustedDeviceIds(StateContainer& container, const QString& userUid);
// Has the user's ring listed again, for both ring lists.
void refreshRingDevices(StateContainer& container, const QString& userUid);

}  // namespace pv
