#include "ui/shell/startup/app_main.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPromise>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/preferences/atomic_write.h"
#include "app/preferences/launch_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/process_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_consent.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/auth/two_step_reset_notice.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "composition/service_wiring.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/database_worker.h"
#include "documents/documents_state.h"
#include "documents/launch/launch_covers.h"
#include "documents/launch/launch_state.h"
#include "keychain/libsecret_store.h"
#include "keychain/secret_store_provider.h"
#include "schedule/reminder_notifier.h"
#include "ui/cloud/account/second_factor_code_dialog.h"
#include "ui/cloud/account/sign_in_dialog.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/import/unified/import_screen_overrides.h"
#include "ui/shell/about/licenses.h"
#include "ui/shell/crash/crash_services.h"
#include "ui/shell/crash/error_boundary.h"
#include "ui/shell/crash/rest_crash_sender.h"
#include "ui/shell/crash/sentry_client.h"
#include "ui/shell/startup/boot_sequence.h"
#include "ui/shell/startup/bounded_boot_step.h"
#include "ui/shell/startup/diagnostics.h"
#include "update/status/update_engine_status.h"

namespace pv {
namespace {

constexpr QSize kWindowSize{1180, 760};
constexpr QSize kWindowMinimumSize{960, 640};

class WindowDisplay final : public BootDisplay {
 public:
  explicit WindowDisplay(QMainWindow& window) : window_(window) {}
  void setRoot(QWidget* root) override {
    if (QWidget* old = window_.takeCentralWidget()) old->deleteLater();
    window_.setCentralWidget(root);
  }

 private:
  QMainWindow& window_;
};

// Runs `action` once, queued after the widget's next paint.
class AfterFirstFrame final : public QObject {
 public:
  AfterFirstFrame(QWidget& widget, std::function<void()> action) : QObject(&widget), action_(std::move(action)) {
    widget.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && action_) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, watched, std::move(action_));
      action_ = nullptr;
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

std::optional<QString> bundleIdOrNull() {
  const QString id = QGuiApplication::desktopFileName();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

QString boundToConfiguration(const CloudConfiguration& cloud) {
  const QStringList missing = cloud.missing();
  if (!missing.isEmpty()) {
    throw Error("the build's cloud configuration has no " + missing.join(QStringLiteral(", ")).toStdString());
  }
  return cloud.projectId;
}

class LaunchRun final : public Launch {
 public:
  explicit LaunchRun(StartupHost host) : host_(std::move(host)), display_(*host_.window) {
    startedPromise_.start();
  }
  ~LaunchRun() override { takeDown(); }

  [[nodiscard]] bool cloudReady() const override { return cloudReady_; }
  [[nodiscard]] StateContainer* container() override { return container_.get(); }
  [[nodiscard]] QFuture<void> started() const override { return startedPromise_.future(); }

  bool end(std::chrono::milliseconds limit) override {
    host_.window->hide();
    takeDown();
    return awaitDatabaseWorkers(limit);
  }

  void start() {
    // 1. Every diagnostic line below is discarded.
    if (host_.installPrintHook) {
      host_.installPrintHook();
    } else {
      qInstallMessageHandler(silentDebugPrint);
    }
    registerPrintFontLicense();
    try {
      initializeCloud();
    } catch (...) {
      stop(std::current_exception());  // the build is bound to another cloud project
      return;
    }
    initializeCrashCollection();
    if (!authService_) {
      checkSyncIdentityBinding();
      return;
    }
    // The kept sign-in, bounded; one that comes too late is dropped.
    const std::shared_ptr<RestAuthService> auth = authService_;
    const QFuture<void> restored = thenOn(
        &anchor_,
        boundedBootStep<bool>(
            QStringLiteral("restoreSignIn"), [auth] { return auth->restore(); }, false, *host_.clock, kBootStepLimit,
            [auth] { (void)auth->abandonRestore(); }),
        [this](bool) { checkSyncIdentityBinding(); });
    whenFinished(&anchor_, restored, [this](const QFuture<void>& step) {
      if (const std::exception_ptr failure = failureOf(step)) stop(failure);
    });
  }

 private:
  // 7. The sync identity binding, bounded.
  void checkSyncIdentityBinding() {
    std::function<QFuture<SyncIdentityBindingResult>()> check = [this] {
      if (!host_.services.checkSyncIdentityBinding) {
        return QtFuture::makeReadyFuture(SyncIdentityBindingResult{SyncIdentityBindingOutcome::skippedIdentifierUnavailable});
      }
      return host_.services.checkSyncIdentityBinding(host_.supportFolder, bundleIdOrNull());
    };
    // Each step goes on through thenOn on the anchor; a failure of the step
    // or of what follows it stops start-up.
    const QFuture<void> bound =
        thenOn(&anchor_,
               boundedBootStep(QStringLiteral("checkSyncIdentityBinding"), check,
                               SyncIdentityBindingResult{SyncIdentityBindingOutcome::skippedIdentifierUnavailable}, *host_.clock),
               [this](SyncIdentityBindingResult binding) {
                 binding_ = std::move(binding);
                 initializeReminderNotifier();
               });
    whenFinished(&anchor_, bound, [this](const QFuture<void>& step) {
      if (const std::exception_ptr failure = failureOf(step)) stop(failure);
    });
  }

  // 4–5. Cloud services only from a usable configuration of the cloud
  // project this build expects.
  void initializeCloud() {
    QString bound;
    try {
      bound = host_.services.initializeCloud ? host_.services.initializeCloud(host_.cloud)
                                             : boundToConfiguration(host_.cloud);
    } catch (...) {
      diagnosticLine(QStringLiteral("PROD Firebase init failed, staying stubbed: ") +
                     diagnosticText(std::current_exception()) + QLatin1Char('\n'));
      return;
    }
    AppEnv(host_.cloud.projectId).assertFirebaseProjectMatches(bound);
    // The sign-in service over the identity service, with the one flag of
    // the user's own sign-outs.
    try {
      const CloudConfiguration& cloud = host_.cloud;
      std::shared_ptr<SecretStore> keychain = host_.services.keychain;
      if (!keychain) keychain = std::make_shared<LibsecretStore>(QString::fromLatin1(kSecretService));
      userSignOut_ = std::make_shared<UserInitiatedSignOut>();
      authService_ = std::make_shared<RestAuthService>(
          IdentityEndpoints{QUrl(cloud.identityOrigin), QUrl(cloud.tokenOrigin), cloud.apiKey}, userSignOut_,
          std::move(keychain), host_.clock, CloudConfiguration::allowsLoopbackHttp());
    } catch (...) {
      diagnosticLine(QStringLiteral("PROD Firebase init failed, staying stubbed: ") +
                     diagnosticText(std::current_exception()) + QLatin1Char('\n'));
      userSignOut_.reset();
      return;
    }
    cloudReady_ = true;
  }

  // 6. The crash-collection switch, when its service starts.
  void initializeCrashCollection() {
    try {
      if (host_.services.initializeCrashCollection) host_.services.initializeCrashCollection();
      crashCollectionReady_ = true;
    } catch (...) {
      diagnosticLine(QStringLiteral("Crashlytics: Firebase init failed, staying off: ") +
                     diagnosticText(std::current_exception()) + QLatin1Char('\n'));
    }
  }

  // 8. The reminder notifier, bounded; without it reminders stay off.
  void initializeReminderNotifier() {
    std::shared_ptr<ReminderNotifier> made;
    std::function<QFuture<bool>()> step = [this, &made] {
      made = host_.services.makeReminderNotifier ? host_.services.makeReminderNotifier() : nullptr;
      if (!made) return QtFuture::makeReadyFuture(false);
      return thenOn(&anchor_, made->initialize(), [] { return true; });
    };
    const QFuture<bool> ready =
        boundedBootStep(QStringLiteral("initializeReminderNotifier"), step, false, *host_.clock);
    const QFuture<void> placed = thenOn(&anchor_, ready, [this, made](bool initialized) {
      if (initialized) reminderNotifier_ = made;
      placeWindow();
    });
    whenFinished(&anchor_, placed, [this](const QFuture<void>& next) {
      if (const std::exception_ptr failure = failureOf(next)) stop(failure);
    });
  }

  // 9. The saved bounds, else the centred placement, then the window's
  // options; shown now so that the root's first frame can be drawn. Every
  // later move and resize is saved.
  void placeWindow() {
    writer_ = std::make_shared<AtomicFileWriter>();
    auto state = std::make_shared<const WindowState>(host_.supportFolder, writer_);
    const QFuture<void> placed = thenOn(&anchor_, state->load(), [this, state](std::optional<QRectF> saved) {
      const std::optional<QRectF> bounds =
          saved ? saved : centeredOnDisplay(host_.services.displays ? host_.services.displays() : attachedDisplays());
      QMainWindow& window = *host_.window;
      window.setWindowTitle(QStringLiteral("Pennyvane Loftdesk"));
      window.setMinimumSize(kWindowMinimumSize);
      if (bounds.has_value()) {
        window.setGeometry(bounds->toRect());
      } else {
        window.resize(kWindowSize);
        if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
          window.move(screen->availableGeometry().center() - window.rect().center());
        }
      }
      new WindowBoundsPersister(window, state);
      readLaunchPreferences();
    });
    whenFinished(&anchor_, placed, [this](const QFuture<void>& step) {
      if (const std::exception_ptr failure = failureOf(step)) stop(failure);
    });
  }

  // 11. The launch preferences, then the container.
  void readLaunchPreferences() {
    preferenceFolder_ = QDir(host_.supportFolder).filePath(QStringLiteral("Pennyvane"));
    QDir().mkpath(preferenceFolder_);
    const QFuture<void> made =
        thenOn(&anchor_, loadLaunchPreferences(preferenceFolder_, writer_, host_.region),
               [this](LaunchPreferences launch) { makeContainer(launch); });
    whenFinished(&anchor_, made, [this](const QFuture<void>& step) {
      if (const std::exception_ptr failure = failureOf(step)) stop(failure);
    });
  }

  // 12–16.
  void makeContainer(const LaunchPreferences& launch) {
    ServiceInputs inputs;
    inputs.launch = launch;
    inputs.writer = writer_;
    inputs.preferenceFolder = preferenceFolder_;
    inputs.supportFolder = host_.supportFolder;
    inputs.binding = binding_;
    inputs.reminderNotifier = reminderNotifier_;
    inputs.documents = host_.documents;
    inputs.channels = host_.channels;
    inputs.auth = authService_;
    inputs.userSignOut = userSignOut_;
    // A challenge asks for its code over the window.
    inputs.secondFactorPrompt = loftdeskSecondFactorPrompt(QPointer<QWidget>(host_.window));
    inputs.cloud = host_.cloud;
    inputs.clock = host_.clock;
    baseOverrides_ = wiring_.overrides(inputs);
    // The screens' own values, which no service override names: crash
    // reporting's reporters, the import screens' opener and the sign-in
    // dialog, wherever a screen asks for a signed-in user.
    for (Override& each : crashReportingOverrides()) baseOverrides_.push_back(std::move(each));
    for (Override& each : importScreenOverrides()) baseOverrides_.push_back(std::move(each));
    baseOverrides_.push_back(Override::of(
        showSignInDialogProvider, ComputedProvider<ScreenAction>(QStringLiteral("showSignInDialogProvider"),
                                                                 [this](Ref&) { return signInDialogAction(*container_); })));
    for (const Override& each : host_.services.overrides) baseOverrides_.push_back(each);
    std::vector<Override> overrides = baseOverrides_;
    overrides.push_back(Override::of(themeControllerProvider,
                                     ControllerProvider<ThemeController>(QStringLiteral("themeControllerProvider"),
                                                                         [] { return std::make_unique<ThemeController>(); })));
    container_ = std::make_unique<StateContainer>(std::move(overrides));
    // 15. The lifecycle feed and the long-running services.
    for (StateSubscription& each : wiring_.start(*container_, &anchor_)) subscriptions_.push_back(std::move(each));
    // 16. The open document's consent, then the crash-collection switch.
    const QFuture<void> consented = thenOn(&anchor_, loadLoftdeskTelemetryConsent(*container_), [this] {
      if (crashCollectionReady_) connectCrashCollectionSwitch(*container_);
      // 17. The error-tracking client follows the process-wide consent.
      StateContainer* container = container_.get();
      (void)initSentryTelemetry(
          [this] {
            startAttempt();
            return 0;
          },
          [container] { return container->read(processStateProvider)->loftdeskTelemetryConsent; },
          *container_->read(crashServicesProvider)->sentry, buildCrashReportEndpoint());
    });
    whenFinished(&anchor_, consented, [this](const QFuture<void>& step) {
      if (const std::exception_ptr failure = failureOf(step)) stop(failure);
    });
  }

  // 17. The launch attempt; the failure screen's retry runs it again.
  void startAttempt() {
    BootActions actions;
    actions.body = [this] { return bootBody(); };
    actions.report = [this](const std::exception_ptr& error, const QString& stackTrace) {
      container_->read(crashReporterProvider)->recordError(error, stackTrace, CrashReportOptions{.context = {}, .fatal = true});
    };
    actions.failureScreen = [this](const std::exception_ptr&) -> QWidget* {
      return new BootFailureApp([this] { (void)runBootSequence(actions_, display_, exit()); }, host_.documents,
                                exit());
    };
    actions.success = [this] { showRoot(); };
    actions_ = actions;
    (void)thenOn(&anchor_, runBootSequence(actions_, display_, exit()), [this] { finishStarted(); });
  }

  QFuture<void> bootBody() {
    const std::shared_ptr<CrashReporter> reporter = container_->read(crashReporterProvider);
    installErrorBoundary(reporter);
    setSyncIdentityWipeEnumerationFailureReporter([reporter](const std::exception_ptr& error, const QString& trace) {
      reporter->recordError(error, trace,
                            CrashReportOptions{.context = QStringLiteral("syncIdentityWipeEnumeration"), .fatal = false});
    });
    noticeSync_ = startTwoStepResetNoticeSync(*container_);
    (void)container_->read(lastActiveDocumentRecorderProvider);
    // The manager opens the default document on first use and prepares it
    // in the background: the quick check of the whole file, then seeding.
    // The first frame waits for neither: the theme is the machine's, and
    // only a document of an older version, with no theme file yet, gives its
    // old choice later, when its worker gets to it.
    AppDatabase* db = container_->read(databaseProvider);
    const QFuture<LaunchTheme> launchTheme = loadLaunchThemeInSteps(*container_->read(themePreferenceStoreProvider), db);
    return thenOn(&anchor_, launchTheme, [this](const LaunchTheme& theme) {
      std::vector<Override> overrides = baseOverrides_;
      overrides.push_back(Override::of(
          themeControllerProvider,
          ControllerProvider<ThemeController>(QStringLiteral("themeControllerProvider"), [theme] {
            return std::make_unique<ThemeController>(theme.choice, theme.fromDocument);
          })));
      container_->updateOverrides(std::move(overrides));
      markLaunchDocumentPendingIfStored(*container_);
      raiseLaunchFileCover(*container_);
    });
  }

  void showRoot() {
    QWidget* root = host_.services.makeRoot ? host_.services.makeRoot(*container_) : new QWidget();
    if (root->objectName().isEmpty()) root->setObjectName(QStringLiteral("applicationRoot"));
    display_.setRoot(root);
    new AfterFirstFrame(*root, [this] {
      QMainWindow& window = *host_.window;
      window.show();
      window.raise();
      window.activateWindow();
      for (const auto& action : host_.services.afterFirstFrame) action(*container_);
      container_->controller(updateEngineStatusProvider).start();
    });
    host_.window->show();
  }

  void finishStarted() {
    if (startedFinished_) return;
    startedFinished_ = true;
    startedPromise_.finish();
  }

  void stop(std::exception_ptr error) {
    if (startedFinished_) return;
    startedFinished_ = true;
    if (!error) error = std::make_exception_ptr(Error("start-up stopped"));
    startedPromise_.setException(error);
    startedPromise_.finish();
  }

  // Ending the container only begins the documents' closes.
  void takeDown() {
    noticeSync_.cancel();
    subscriptions_.clear();
    // What the window shows reads this launch's container (the root, and
    // pages and dialogs over it, some of which hold the open document): it
    // goes first, so neither its destructors nor its queued work meet a
    // container that is gone.
    delete host_.window->takeCentralWidget();
    for (QWidget* child : host_.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    container_.reset();
  }

  // A document's close waits for its background work, which goes on through
  // this event loop, and its worker's thread ends after the close's future
  // has finished: only the worker's end shows that the thread is gone.
  static bool awaitDatabaseWorkers(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    // A worker's thread may end with nothing posted here: the wait below
    // wakes at least this often.
    QTimer wake;
    wake.start(5);
    while (DatabaseWorker::liveCount() > 0 && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      // A finished watcher holds what its action took (a document, often)
      // until it is deleted; deleted here whatever loop let it go.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return DatabaseWorker::liveCount() == 0;
  }

  [[nodiscard]] std::function<void()> exit() const {
    return host_.exitNonZero ? host_.exitNonZero : std::function<void()>([] { exitNonZero(); });
  }

  StartupHost host_;
  WindowDisplay display_;
  QObject anchor_;
  bool cloudReady_ = false;
  std::shared_ptr<UserInitiatedSignOut> userSignOut_;
  // Outlives the container, which holds it as the auth service.
  std::shared_ptr<RestAuthService> authService_;
  bool crashCollectionReady_ = false;
  std::optional<SyncIdentityBindingResult> binding_;
  std::shared_ptr<ReminderNotifier> reminderNotifier_;
  std::shared_ptr<AtomicFileWriter> writer_;
  QString preferenceFolder_;
  // What the services' overrides make once for the run.
  ServiceWiring wiring_;
  std::vector<Override> baseOverrides_;
  std::unique_ptr<StateContainer> container_;
  std::vector<StateSubscription> subscriptions_;
  StateSubscription noticeSync_;
  BootActions actions_;
  QPromise<void> startedPromise_;
  bool startedFinished_ = false;
};

}  // namespace

Launch::~Launch() = default;

std::unique_ptr<Launch> main(StartupHost host) {
  if (host.supportFolder.isEmpty()) host.supportFolder = applicationSupportFolder();
  if (!host.clock) host.clock = std::make_shared<SystemClock>();
  auto launch = std::make_unique<LaunchRun>(std::move(host));
  launch->start();
  return launch;
}

}  // namespace pv
