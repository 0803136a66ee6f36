#include "composition/service_wiring.h"

#include <QUrl>

#include <type_traits>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/atomic_write.h"
#include "app/preferences/preference_file.h"
#include "app/state/process_state.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "cloud/auth/desktop/built_google_desktop_flow.h"
#include "cloud/auth/firebase_second_factor_actions.h"
#include "cloud/auth/password_breach_check.h"
#include "cloud/auth/rest_auth_actions.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/auth/sign_in_clock.h"
#include "cloud/auth/two_step_reset_cancel.h"
#include "cloud/auth/two_step_reset_notice.h"
#include "cloud/blobs/owner_device_removal_run.h"
#include "cloud/blobs/storage_access.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_protection_state.h"
#include "cloud/store/feature_flag_documents.h"
#include "cloud/store/firestore_access.h"
#include "cloud/store/rest_ops.h"
#include "cloud/sync/live/live_sync_controller.h"
#include "cloud/sync/loftdesk_sync_kill_switch.h"
#include "cloud/sync/sync_overrides.h"
#include "composition/host_document_open_channel.h"
#include "composition/lifecycle_feed.h"
#include "documents/documents_state.h"
#include "documents/launch/launch_state.h"
#include "documents/manager/document_manager_state.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/feeds/server_feature_switch.h"
#include "import/import_overrides.h"
#include "market/fx_auto_update_state.h"
#include "schedule/reminder_check_service.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_state.h"
#include "schedule/state/schedule_state.h"
#include "split/cloud/loftdesk_split_claim_service.h"
#include "update/sparkle/sparkle_bridge.h"
#include "update/sparkle/sparkle_update_notifier.h"

namespace pv {

struct ServiceWiring::Kept {
  // The store's notice source, made once; the sync keeps it following the
  // signed-in user for the whole run.
  std::shared_ptr<TwoStepResetNoticeSource> noticeSource;
  std::shared_ptr<ServerFeatureSwitch> serverSwitch;
  std::shared_ptr<LoftdeskSyncKillSwitch> syncKillSwitch;
};

namespace {

// The provider gives `value` whenever it is read.
template <class T>
Override constant(const ComputedProvider<T>& provider, const QString& name, std::type_identity_t<T> value) {
  return Override::of(provider, ComputedProvider<T>(name, [value = std::move(value)](Ref&) { return value; }));
}

}  // namespace

ServiceWiring::ServiceWiring() : kept_(std::make_shared<Kept>()) {}

ServiceWiring::~ServiceWiring() = default;

std::vector<Override> ServiceWiring::overrides(const ServiceInputs& inputs) const {
  std::vector<Override> overrides = launchPreferenceOverrides(inputs.launch, inputs.writer);
  overrides.push_back(constant(preferenceFolderProvider, QStringLiteral("preferenceFolderProvider"), inputs.preferenceFolder));
  overrides.push_back(constant(applicationSupportDirectoryProvider, QStringLiteral("applicationSupportDirectoryProvider"),
                               inputs.supportFolder));
  // The launch's writer is the process's: later writes queue behind it.
  const std::shared_ptr<AtomicFileWriter> writer = inputs.writer;
  overrides.push_back(Override::of(
      processStateProvider, ComputedProvider<std::shared_ptr<ProcessState>>(
                                QStringLiteral("processStateProvider"),
                                [writer](Ref&) { return std::make_shared<ProcessState>(writer); })));
  for (Override& each : importOverrides()) overrides.push_back(std::move(each));
  for (Override& each : syncOverrides()) overrides.push_back(std::move(each));
  overrides.push_back(splitClaimServiceOverride());
  // The document manager's session is the root of the graph.
  overrides.push_back(documentManagerOverride());
  overrides.push_back(constant(syncIdentityBindingResultProvider, QStringLiteral("syncIdentityBindingResultProvider"),
                               inputs.binding));
  if (inputs.reminderNotifier) {
    overrides.push_back(
        constant(reminderNotifierProvider, QStringLiteral("reminderNotifierProvider"), inputs.reminderNotifier));
  }
  if (MethodChannel* documents = inputs.documents) {
    overrides.push_back(Override::of(
        documentOpenChannelProvider,
        ComputedProvider<std::shared_ptr<DocumentOpenChannel>>(
            QStringLiteral("documentOpenChannelProvider"),
            [documents](Ref&) { return documentOpenChannelOver(*documents); })));
  }
  overrides.push_back(constant(hostChannelsProvider, QStringLiteral("hostChannelsProvider"), inputs.channels));
  // The host runs the updater: the update status is its.
  if (inputs.channels.find(QString::fromLatin1(kSparkleChannel)) != nullptr) {
    overrides.push_back(sparkleUpdateEngineStatusOverride());
  }
  if (inputs.auth) appendCloudOverrides(overrides, inputs);
  // This device's enrolment id, from its keys in the keychain: the
  // protection offer becomes due once a user is signed in.
  overrides.push_back(keychainEnrollmentDeviceIdsOverride());
  // The lost-device flow's actions, which sign-in also resumes pending
  // removals with.
  overrides.push_back(appLostDeviceActionsOverride());
  // The protection mark of the open document, reconciled on each open and
  // sign-in.
  for (Override& each : documentProtectionOverrides()) overrides.push_back(std::move(each));
  return overrides;
}

void ServiceWiring::appendCloudOverrides(std::vector<Override>& overrides, const ServiceInputs& inputs) const {
  const CloudConfiguration& cloud = inputs.cloud;
  const std::shared_ptr<Clock> clock = inputs.clock;
  overrides.push_back(
      constant(authServiceProvider, QStringLiteral("authServiceProvider"), std::shared_ptr<AuthService>(inputs.auth)));
  overrides.push_back(
      constant(userInitiatedSignOutProvider, QStringLiteral("userInitiatedSignOutProvider"), inputs.userSignOut));
  // The sign-in and second-factor actions over the same service and flag.
  const auto low = std::make_shared<RestAuthActions>(inputs.auth, inputs.userSignOut, inputs.secondFactorPrompt);
  const QString development = cloud.developmentProjectId;
  if (!development.isEmpty() && CloudConfiguration::allowsLoopbackHttp()) {
    // A development project: only the bare development sign-in.
    overrides.push_back(constant(devAuthActionsProvider, QStringLiteral("devAuthActionsProvider"),
                                 std::shared_ptr<FirebaseAuthActions>(low)));
    overrides.push_back(constant(devCloudProjectIdProvider, QStringLiteral("devCloudProjectIdProvider"), development));
  } else {
    overrides.push_back(constant(signInActionsProvider, QStringLiteral("signInActionsProvider"),
                                 std::shared_ptr<SignInActions>(std::make_shared<FirebaseSignInActions>(low))));
    overrides.push_back(
        constant(secondFactorActionsProvider, QStringLiteral("secondFactorActionsProvider"),
                 std::shared_ptr<SecondFactorActions>(std::make_shared<FirebaseSecondFactorActions>(low, low, clock))));
  }
  // The browser sign-in, when the build switches it on.
  if (desktopGoogleSignInBuilt()) {
    overrides.push_back(Override::of(
        desktopGoogleFlowProvider,
        ComputedProvider<std::shared_ptr<GoogleDesktopSignIn>>(QStringLiteral("desktopGoogleFlowProvider"),
                                                               [clock](Ref&) { return builtGoogleDesktopFlow(clock); })));
  }
  // A development run may ask another breach range service (the fakes).
  if (const QString endpoint = breachRangeEndpointOfRun(); !endpoint.isEmpty()) {
    overrides.push_back(Override::of(
        passwordBreachCheckProvider,
        ComputedProvider<std::shared_ptr<PasswordBreachCheck>>(
            QStringLiteral("passwordBreachCheckProvider"), [endpoint](Ref& ref) -> std::shared_ptr<PasswordBreachCheck> {
              return std::make_shared<HibpPasswordBreachCheck>(endpoint, ref.watch(signInClockProvider),
                                                               ref.watch(passwordBreachHttpClientProvider));
            })));
  }
  // The document store of the same cloud project, over its REST interface.
  const FirestoreAccess store{QUrl(cloud.documentStoreOrigin), cloud.projectId, CloudConfiguration::allowsLoopbackHttp()};
  overrides.push_back(constant(firestoreAccessProvider, QStringLiteral("firestoreAccessProvider"), store));
  // The object storage of the same cloud project, in its bucket.
  const StorageAccess storage{QUrl(cloud.storageOrigin), cloud.storageBucket, CloudConfiguration::allowsLoopbackHttp()};
  overrides.push_back(constant(storageAccessProvider, QStringLiteral("storageAccessProvider"), storage));
  const std::shared_ptr<Kept> kept = kept_;
  // The two-step reset notice, read from the same store, once per run.
  overrides.push_back(Override::of(
      twoStepResetNoticeSourceProvider,
      ComputedProvider<std::shared_ptr<TwoStepResetNoticeSource>>(
          QStringLiteral("twoStepResetNoticeSourceProvider"),
          [kept, store, clock](Ref& ref) -> std::shared_ptr<TwoStepResetNoticeSource> {
            if (!kept->noticeSource) {
              const RestOps ops(firestoreRestClientFor(store, restIdTokenProviderFor(ref.container()), clock));
              kept->noticeSource = std::make_shared<FirestoreTwoStepResetNoticeSource>(
                  [ops](const QString& path) {
                    return ops.get(QStringLiteral("FirestoreTwoStepResetNoticeSource.read"), path);
                  },
                  clock, ref.read(appLifecycleProvider));
            }
            return kept->noticeSource;
          })));
  // The bank aggregator's server switch, read from the same store; made
  // once the container is, and kept following sign-in.
  overrides.push_back(Override::of(
      plaidBackendSwitchProvider,
      ComputedProvider<std::shared_ptr<ServerFeatureSwitch>>(
          QStringLiteral("plaidBackendSwitchProvider"), [kept, store, clock](Ref& ref) {
            if (!kept->serverSwitch) {
              kept->serverSwitch = std::make_shared<ServerFeatureSwitch>(
                  std::make_shared<RestFeatureFlagDocuments>(
                      firestoreRestClientFor(store, restIdTokenProviderFor(ref.container()), clock)),
                  ref.read(appLifecycleProvider));
            }
            return kept->serverSwitch;
          })));
  // Live sync is armed only when the cloud app initialised, which the
  // sign-in service stands for: one kill switch, read from the same store,
  // made with the container and kept following sign-in. Its read needs a
  // signed-in user's token, so signed out it stays off until the refresh at
  // sign-in.
  if (releaseLiveSyncArmOpen(inputs.auth != nullptr)) {
    overrides.push_back(Override::of(
        loftdeskSyncKillSwitchProvider,
        ComputedProvider<std::shared_ptr<SyncKillSwitch>>(
            QStringLiteral("loftdeskSyncKillSwitchProvider"),
            [kept, store, clock](Ref& ref) -> std::shared_ptr<SyncKillSwitch> {
              if (!kept->syncKillSwitch) {
                kept->syncKillSwitch = std::make_shared<LoftdeskSyncKillSwitch>(
                    std::make_shared<RestFeatureFlagDocuments>(
                        firestoreRestClientFor(store, restIdTokenProviderFor(ref.container()), clock)),
                    ref.read(appLifecycleProvider));
              }
              return kept->syncKillSwitch;
            })));
  }
  // A development run may name other cloud functions (the fakes).
  if (const QUrl base = cloudFunctionsBaseOfRun(); !base.isEmpty()) {
    overrides.push_back(constant(plaidFunctionsBaseProvider, QStringLiteral("plaidFunctionsBaseProvider"),
                                 PlaidFunctionsBase{base, CloudConfiguration::allowsLoopbackHttp()}));
  }
  // A development run may ask another account service (the fakes).
  if (const QString url = accountServiceUrlOfRun(); !url.isEmpty()) {
    overrides.push_back(Override::of(
        twoStepResetCancelClientProvider,
        ComputedProvider<std::shared_ptr<TwoStepResetCancelClient>>(
            QStringLiteral("twoStepResetCancelClientProvider"), [url](Ref& ref) {
              const std::shared_ptr<AuthService> service = ref.watch(authServiceProvider);
              return std::make_shared<TwoStepResetCancelClient>(
                  QUrl(url), [service] { return service->forceFreshIdToken(); }, ref.watch(signInClockProvider),
                  ref.watch(twoStepResetCancelHttpClientProvider));
            })));
  }
}

std::vector<StateSubscription> ServiceWiring::start(StateContainer& container, QObject* context) const {
  std::vector<StateSubscription> subscriptions;
  // The platform's foreground changes reach every lifecycle observer.
  feedAppLifecycle(context, container.read(appLifecycleProvider));
  if (const std::shared_ptr<ServerFeatureSwitch> serverSwitch = container.read(plaidBackendSwitchProvider)) {
    subscriptions.push_back(refreshServerSwitchOnSignIn(container, serverSwitch));
  }
  if (container.read(loftdeskSyncKillSwitchProvider) && kept_->syncKillSwitch) {
    subscriptions.push_back(refreshKillSwitchOnSignIn(container, kept_->syncKillSwitch));
    // Live sync runs while armed: listening keeps its controller alive.
    subscriptions.push_back(
        container.listen(liveSyncControllerProvider, [](const LiveSyncStatus*, const LiveSyncStatus&) {}));
  }
  // Long-running services live as long as the process.
  subscriptions.push_back(container.listen(
      sessionRevalidatorProvider, [](const std::shared_ptr<SessionRevalidator>*, const std::shared_ptr<SessionRevalidator>&) {}));
  subscriptions.push_back(container.listen(
      fxAutoUpdaterProvider, [](const std::shared_ptr<FxAutoUpdater>*, const std::shared_ptr<FxAutoUpdater>&) {}));
  // The navigation's badge follows the due schedules.
  keepDueScheduleCount(container, context);
  subscriptions.push_back(container.listen(
      reminderCheckServiceProvider,
      [](const std::shared_ptr<ReminderCheckService>*, const std::shared_ptr<ReminderCheckService>&) {}));
  return subscriptions;
}

}  // namespace pv
