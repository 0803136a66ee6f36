// The application's entry, called by the host program with its window: the
// process-wide services in a fixed order, the slow steps bounded, the launch
// values gathered, the state container made with them, then the launch
// attempt. started() finishes on the application's thread, from its event
// loop; the futures of the services may finish on any thread.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/platform/host_channels.h"
#include "app/state/state_container.h"
#include "composition/app_env.h"
#include "ui/shell/window/window_state.h"

class QMainWindow;
class QWidget;

namespace pv {

class Clock;
class MethodChannel;
class RegionChannel;
class ReminderNotifier;
class SecretStore;
class StateContainer;
struct SyncIdentityBindingResult;

// The services start-up builds from other parts of the program. Each one
// that is not given is left out, as when its own initialisation failed.
struct StartupServices {
  // Binds the cloud clients and gives the project they bound to; throws
  // when they cannot be made. Unset: bound to the configuration's project
  // when the configuration is complete.
  std::function<QString(const CloudConfiguration&)> initializeCloud;
  // The keychain that keeps the sign-in across launches. Unset: the
  // platform's.
  std::shared_ptr<SecretStore> keychain;
  // Starts the crash-collection service; throws when it cannot start, and
  // consent then never switches collection. Unset: it starts.
  std::function<void()> initializeCrashCollection;
  std::function<QFuture<SyncIdentityBindingResult>(const QString& supportFolder,
                                                   const std::optional<QString>& bundleId)>
      checkSyncIdentityBinding;
  // Makes the reminder notifier; start-up awaits its initialize() (bounded)
  // and, once it is ready, puts it in place of the default, uninitialised
  // one. Unset, or failing: reminders stay unavailable.
  std::function<std::shared_ptr<ReminderNotifier>()> makeReminderNotifier;
  // The attached displays, for the placement without saved bounds. Unset:
  // the platform's.
  std::function<std::vector<AttachedDisplay>()> displays;
  // The application's root over the container.
  std::function<QWidget*(StateContainer&)> makeRoot;
  // Run once after the root's first frame, after the window was shown and
  // focused, in this order.
  std::vector<std::function<void(StateContainer&)>> afterFirstFrame;
  // Put in place of the launch's own values, for the whole run (tests give
  // doubles here).
  std::vector<Override> overrides;
};

struct StartupHost {
  QMainWindow* window = nullptr;       // the host's window; required
  MethodChannel* documents = nullptr;  // "pennyvane/documents", the application's end
  HostChannels channels;               // the host's channels, for hostChannelsProvider
  QString supportFolder;               // the application-support directory
  std::shared_ptr<Clock> clock;        // time limits of the bounded steps
  std::function<void()> installPrintHook;  // unset: every line discarded
  std::function<void()> exitNonZero;       // unset: the process ends with 1
  CloudConfiguration cloud = CloudConfiguration::ofBuild();
  RegionChannel* region = nullptr;
  StartupServices services;
};

// What start-up keeps for the life of the process; the host keeps it until
// its event loop has ended, then ends it.
class Launch {
 public:
  virtual ~Launch();
  [[nodiscard]] virtual bool cloudReady() const = 0;
  // Null until the launch values are gathered.
  [[nodiscard]] virtual StateContainer* container() = 0;
  // Finishes when the first launch attempt has finished (the root or the
  // failure screen is shown); fails when start-up went no further.
  [[nodiscard]] virtual QFuture<void> started() const = 0;
  // Ends the run once the host's event loop has returned: the window is
  // hidden, what it shows and the state go, and the event loop runs until
  // every document has closed and its worker thread has ended, for at most
  // `limit`. False when a worker was still there at the limit. Work queued
  // on a document before the end still runs.
  [[nodiscard]] virtual bool end(std::chrono::milliseconds limit) = 0;
};

// Starts at once and goes on in the event loop.
[[nodiscard]] std::unique_ptr<Launch> main(StartupHost host);

}  // namespace pv
