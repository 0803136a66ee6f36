// The reminders as state values: the notifier, its capability and the check
// service of the open document and active portfolio. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;
class Clock;
class ReminderCheckService;
class ReminderNotifier;
class ReminderPreferences;
enum class ReminderNotificationCapability;

// The platform's preferences (QSettings).
extern const ComputedProvider<std::shared_ptr<ReminderPreferences>> reminderPreferencesProvider;
// The system clock: the checks' now and their periodic timer.
extern const ComputedProvider<std::shared_ptr<Clock>> reminderClockProvider;
// A new, uninitialised PluginReminderNotifier (so: `unavailable`); start-up
// puts the notifier it initialised in its place.
extern const ComputedProvider<std::shared_ptr<ReminderNotifier>> reminderNotifierProvider;
// The notifier's checkAvailability, asked again after each
// refreshReminderNotificationCapability.
extern const FutureProvider<ReminderNotificationCapability> reminderNotificationCapabilityProvider;
// The checks of the open document's active portfolio, started; made again
// for another notifier, session or portfolio, the old one disposed. A
// failed check goes to the crash reporter. Start-up listens to it for the
// whole run.
extern const ComputedProvider<std::shared_ptr<ReminderCheckService>> reminderCheckServiceProvider;

// Makes every screen read the capability afresh.
void refreshReminderNotificationCapability(StateContainer& container);

}  // namespace pv
