// The services' part of the application's state container: the overrides
// that put what start-up gathered (the launch preferences, the folders, the
// sync identity binding, the host's channels, the cloud's clients) in place
// of the providers' defaults, and the services started once the container is
// made. Widget-free: the screens add their own overrides (the sign-in
// dialog, the import screens, crash reporting, the theme) after these, and a
// prompt over the window comes in as a plain function. UI thread only.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/platform/host_channels.h"
#include "app/preferences/launch_preferences.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "composition/app_env.h"

class QObject;

namespace pv {

class AtomicFileWriter;
class Clock;
class MethodChannel;
class ReminderNotifier;
class RestAuthService;

struct ServiceInputs {
  LaunchPreferences launch;
  // The writer the launch preferences were read with; the process's from now
  // on, so that later writes queue behind the launch's.
  std::shared_ptr<AtomicFileWriter> writer;
  QString preferenceFolder;
  QString supportFolder;
  std::optional<SyncIdentityBindingResult> binding;
  // An initialised notifier; none leaves the default, uninitialised one.
  std::shared_ptr<ReminderNotifier> reminderNotifier;
  // "pennyvane/documents", the application's end; none without a host. Must
  // outlive the container.
  MethodChannel* documents = nullptr;
  HostChannels channels;
  // The sign-in service when the cloud app initialised; none leaves every
  // cloud service out, and the fields below it are then not read.
  std::shared_ptr<RestAuthService> auth;
  // The service's own flag of the user's sign-outs.
  std::shared_ptr<UserInitiatedSignOut> userSignOut;
  // Asks for a second factor's code; empty: a challenge ends cancelled.
  SecondFactorPrompt secondFactorPrompt;
  CloudConfiguration cloud;
  std::shared_ptr<Clock> clock;
};

// Keeps what the overrides make once for the whole run (the two-step reset
// notice source, the bank aggregator's server switch, the sync kill switch),
// whichever container or set of overrides asks first.
class ServiceWiring {
 public:
  ServiceWiring();
  ~ServiceWiring();
  ServiceWiring(const ServiceWiring&) = delete;
  ServiceWiring& operator=(const ServiceWiring&) = delete;

  // Later overrides of the same provider win, so the order is kept: the
  // launch's values, the services' seams, the host's channels, then the
  // cloud's clients and what reads the keychain.
  [[nodiscard]] std::vector<Override> overrides(const ServiceInputs& inputs) const;

  // Once the container is made from the overrides: the platform's foreground
  // feeds the lifecycle and the due schedules the navigation's badge while
  // `context` lives; the switches follow sign-in, and live sync, the session
  // revalidator, the rate updater and the reminder checks run, for as long
  // as the subscriptions given are kept.
  [[nodiscard]] std::vector<StateSubscription> start(StateContainer& container, QObject* context) const;

 private:
  struct Kept;
  void appendCloudOverrides(std::vector<Override>& overrides, const ServiceInputs& inputs) const;

  std::shared_ptr<Kept> kept_;
};

}  // namespace pv
