#include "ui/cloud/cloud_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/platform/host_channels.h"
#include "app/state/shell_values.h"
#include "app/state/telemetry_values.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/telemetry.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "cloud/testing/context_reporter.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "database/engine/state_error.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/cloud/sync/cloud_sync_section.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/app_look.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

const SettableProvider<bool> testGate(u"testGate"_s, true);
const SettableProvider<std::optional<QString>> testUser(u"testUser"_s, u"u1"_s);
const SettableProvider<std::optional<QString>> testDocumentUid(u"testDocumentUid"_s, std::nullopt);
const SettableProvider<bool> testDocumentUidFails(u"testDocumentUidFails"_s, false);
const SettableProvider<int> testFoundDocuments(u"testFoundDocuments"_s, 0);
// The uid is read from `heldUid` while this is true.
const SettableProvider<bool> testDocumentUidHeld(u"testDocumentUidHeld"_s, false);

// Records each report with its context.
using testsupport::ContextReporter;

// Answers each run with what the test queued, at once.
class ScriptedActions final : public CloudSyncActions {
 public:
  using Enabled = std::variant<DocumentSyncEnableFlowResult, std::exception_ptr>;
  std::deque<Enabled> enables;
  std::variant<PushRunResult, std::exception_ptr> pushed = PushRunResult{};
  std::variant<PullCounts, std::exception_ptr> pulled = PullCounts{};
  struct EnableCall {
    std::optional<std::int64_t> consented;
    bool rematerialize;
  };
  std::vector<EnableCall> enableCalls;
  int pushes = 0;
  int pulls = 0;
  int reconciles = 0;
  // Runs as the enable does its work (the file gains its cloud uid there).
  std::function<void()> whileEnabling;

  QFuture<DocumentSyncEnableFlowResult> enable(StateContainer&, std::optional<std::int64_t> consented,
                                               bool rematerialize, const QString&) override {
    enableCalls.push_back({consented, rematerialize});
    if (whileEnabling) whileEnabling();
    Enabled next = enables.empty() ? Enabled(DocumentSyncEnableFlowRan{DocumentSyncEnabled{}, std::nullopt})
                                   : enables.front();
    if (!enables.empty()) enables.pop_front();
    if (auto* failure = std::get_if<std::exception_ptr>(&next)) {
      return QtFuture::makeExceptionalFuture<DocumentSyncEnableFlowResult>(*failure);
    }
    return QtFuture::makeReadyFuture(std::get<DocumentSyncEnableFlowResult>(next));
  }
  QFuture<PushRunResult> push(StateContainer&, const QString&) override {
    ++pushes;
    if (auto* failure = std::get_if<std::exception_ptr>(&pushed)) {
      return QtFuture::makeExceptionalFuture<PushRunResult>(*failure);
    }
    return QtFuture::makeReadyFuture(std::get<PushRunResult>(pushed));
  }
  QFuture<PullCounts> pull(StateContainer&, const QString&) override {
    ++pulls;
    if (auto* failure = std::get_if<std::exception_ptr>(&pulled)) {
      return QtFuture::makeExceptionalFuture<PullCounts>(*failure);
    }
    return QtFuture::makeReadyFuture(std::get<PullCounts>(pulled));
  }
  QFuture<void> reconcileProtection(StateContainer&) override {
    ++reconciles;
    return QtFuture::makeReadyFuture();
  }
};

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

class CloudPageTest : public ::testing::Test {
 protected:
  CloudPageTest() {
    window.resize(900, 1000);
    window.show();
  }
  ~CloudPageTest() override { delete page; }

  std::vector<Override> overrides() {
    std::vector<Override> all = world.overrides();
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constant<std::shared_ptr<CloudSyncActions>>(cloudSyncActionsProvider, actions));
    all.push_back(Override::of(loftdeskSyncGateOpenProvider,
                               ComputedProvider<bool>(u"gate"_s, [](Ref& ref) { return ref.watch(testGate); })));
    all.push_back(Override::of(currentUserUidProvider, ComputedProvider<std::optional<QString>>(
                                                           u"uid"_s, [](Ref& ref) { return ref.watch(testUser); })));
    all.push_back(constant<std::optional<QString>>(currentUserEmailProvider, u"ada@example.com"_s));
    all.push_back(constant<ScreenAction>(showSignInDialogProvider, [this](QWidget*) { ++signInDialogs; }));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, kv));
    all.push_back(Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                                   u"sodium"_s, [sodium = sodium](Ref&) {
                                                     return std::optional(QtFuture::makeReadyFuture(sodium));
                                                   })));
    all.push_back(Override::of(
        localDocumentUidProvider,
        FutureProvider<std::optional<QString>>(u"uid"_s, [this](Ref& ref) -> std::optional<QFuture<std::optional<QString>>> {
          const std::optional<QString> uid = ref.watch(testDocumentUid);
          if (ref.watch(testDocumentUidHeld)) return heldUid->future();
          if (ref.watch(testDocumentUidFails)) {
            return QtFuture::makeExceptionalFuture<std::optional<QString>>(
                std::make_exception_ptr(StateError("unreadable")));
          }
          return QtFuture::makeReadyFuture(uid);
        })));
    all.push_back(Override::of(
        documentDiscoveryProvider,
        FutureProvider<std::shared_ptr<const DocumentDiscoveryResult>>(
            u"discovery"_s, [](Ref& ref) -> std::optional<QFuture<std::shared_ptr<const DocumentDiscoveryResult>>> {
              DocumentDiscoveryFound found;
              for (int i = 0; i < ref.watch(testFoundDocuments); ++i) found.entries.push_back({u"doc"_s, 1});
              return QtFuture::makeReadyFuture(std::make_shared<const DocumentDiscoveryResult>(found));
            })));
    // The screens the seams bring up have tests of their own; here they show
    // nothing, the offer closes at once, the floor dialog answers unrecovered
    // and the signer is "that device".
    CloudPageSeams seams = StateContainer().read(cloudPageSeamsProvider);
    seams.showRecoveryCodeOffer = [](QWidget*, const QString&) { return QtFuture::makeReadyFuture(); };
    seams.buildManifestContinuePrompt = [](const DocumentSyncEnableResult&, std::function<void(std::int64_t)>,
                                           QWidget*) -> QWidget* { return nullptr; };
    seams.showManifestFloorRecoveryDialog = [](QWidget*, std::optional<std::int64_t>, std::int64_t,
                                               std::function<QFuture<void>()>, const QString&) {
      return QtFuture::makeReadyFuture(false);
    };
    seams.resolveSignerWords = [](StateContainer&, const QString&, const QString&) {
      return QtFuture::makeReadyFuture(u"that device"_s);
    };
    seams.buildMissingKeyVersionSection = {};
    seams.buildDocumentAccessSection = {};
    all.push_back(constant<CloudPageSeams>(cloudPageSeamsProvider, seams));
    return all;
  }

  void open() {
    page = new CloudPage(*container, &window);
    page->resize(window.size());
    page->show();
  }
  CloudSyncSection* section() { return page->findChild<CloudSyncSection*>(u"cloud-sync-section"_s); }

  // The shown child of that name, after the builds it replaced have gone.
  template <class T = QWidget>
  T* shown(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (T* found : page->findChildren<T*>(name)) {
      if (found->isVisibleTo(page)) return found;
    }
    return nullptr;
  }
  QString text(const QString& name) {
    auto* label = shown<QLabel>(name);
    return label != nullptr ? label->text() : QString();
  }
  bool waitFor(const QString& name) {
    return spinUntil([&] { return shown(name) != nullptr; });
  }
  void click(const QString& name) {
    QPushButton* button = shown<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  bool idle() {
    return spinUntil([&] { return !section()->state().enabling && !section()->state().syncing; });
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::SignInWorld world;
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<ScriptedActions> actions = std::make_shared<ScriptedActions>();
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      std::make_shared<MemorySecretStore>(), HostChannels(), std::make_shared<SyncIdentityWipeState>());
  int signInDialogs = 0;
  std::shared_ptr<QPromise<std::optional<QString>>> heldUid = std::make_shared<QPromise<std::optional<QString>>>();
  std::unique_ptr<StateContainer> container = std::make_unique<StateContainer>();
  QWidget window;
  QPointer<CloudPage> page;

  void SetUp() override { container = std::make_unique<StateContainer>(overrides()); }
};

// With the gate closed the page is the About content alone, every card
// faded under its chip; open, there are four tabs and Cloud Sync is the one
// card shown as available.
TEST_F(CloudPageTest, TheGateDecidesBetweenTheAboutContentAndTheFourTabs) {
  container->set(testGate, false);
  open();
  EXPECT_EQ(page->tabs(), nullptr);
  EXPECT_EQ(shown<QTabWidget>(u"cloud-tabs"_s), nullptr);
  EXPECT_TRUE(text(u"cloud-about-subtitle"_s).endsWith(u"They're coming in a future update."_s));
  const std::vector<CloudFeature>& features = cloudFeatures();
  ASSERT_EQ(features.size(), 7u);
  for (const CloudFeature& feature : features) {
    QWidget* card = shown(u"cloud-feature-"_s + QString::fromLatin1(feature.key));
    ASSERT_NE(card, nullptr) << feature.key;
    auto* faded = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
    ASSERT_NE(faded, nullptr) << feature.key;
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.7);
    EXPECT_NE(card->findChild<QLabel*>(u"cloud-feature-chip"_s), nullptr) << feature.key;
  }
  EXPECT_EQ(features.back().description,
            u"Manage your connected devices and privacy preferences from the Pennyvane web portal."_s);
  testsupport::saveScreenshot(window, u"cloud-page-gate-closed"_s);

  container->set(testGate, true);
  ASSERT_TRUE(spinUntil([&] { return page->tabs() != nullptr; }));
  QTabWidget* tabs = page->tabs();
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), u"Sync"_s);
  EXPECT_EQ(tabs->tabText(1), u"Documents"_s);
  EXPECT_EQ(tabs->tabText(2), u"Capture"_s);
  EXPECT_EQ(tabs->tabText(3), u"About Cloud"_s);
  EXPECT_EQ(tabs->currentIndex(), 0);
  testsupport::saveScreenshot(window, u"cloud-page-sync-tab"_s);
  tabs->setCurrentIndex(3);
  ASSERT_TRUE(waitFor(u"cloud-feature-cloud-sync"_s));
  QWidget* sync = shown(u"cloud-feature-cloud-sync"_s);
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->graphicsEffect(), nullptr);
  EXPECT_EQ(sync->findChild<QLabel*>(u"cloud-feature-chip"_s), nullptr);
  EXPECT_NE(shown(u"cloud-feature-mobile-mirror"_s)->graphicsEffect(), nullptr);
  EXPECT_EQ(text(u"cloud-about-subtitle"_s), u"These features connect your data across devices and apps."_s);
  testsupport::saveScreenshot(window, u"cloud-page-about-tab"_s);
}

TEST_F(CloudPageTest, TheCaptureTabAsksForSyncFirstThenShowsItsSection) {
  open();
  page->tabs()->setCurrentIndex(2);
  ASSERT_TRUE(waitFor(u"cloud-capture-hint"_s));
  EXPECT_TRUE(text(u"cloud-capture-hint"_s).startsWith(u"Enable cloud sync for this document on the Sync tab first"_s));
  testsupport::saveScreenshot(window, u"cloud-page-capture-hint"_s);
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  EXPECT_TRUE(waitFor(u"cloud-capture-section"_s));
  container->set(testDocumentUidFails, true);
  ASSERT_TRUE(waitFor(u"cloud-capture-error"_s));
  testsupport::saveScreenshot(window, u"cloud-page-capture-error"_s);
}

TEST_F(CloudPageTest, SignedOutOnlyOffersSigningIn) {
  container->set(testUser, std::optional<QString>());
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-sign-in"_s));
  EXPECT_EQ(text(u"cloud-sync-sign-in-text"_s), u"Sign in to sync this document between your computers."_s);
  EXPECT_EQ(shown(u"cloud-sync-enable"_s), nullptr);
  EXPECT_EQ(shown(u"cloud-sync-sign-out"_s), nullptr);
  EXPECT_TRUE(shown(u"cloud-sync-sign-in"_s)->isEnabled());
  click(u"cloud-sync-sign-in"_s);
  EXPECT_EQ(signInDialogs, 1);
  testsupport::saveScreenshot(window, u"cloud-sync-signed-out"_s);
}

TEST_F(CloudPageTest, WithoutSignInActionsTheSignInButtonIsDisabled) {
  world.actions = nullptr;
  container = std::make_unique<StateContainer>(overrides());
  container->set(testUser, std::optional<QString>());
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-sign-in"_s));
  EXPECT_FALSE(shown(u"cloud-sync-sign-in"_s)->isEnabled());
}

// Each enable result gives its one line; two of them name this computer.
TEST_F(CloudPageTest, EachEnableOutcomeIsToldInItsWords) {
  const QString device = container->read(thisDeviceBadgeProvider).shortName();
  struct Row {
    const char* name;
    DocumentSyncEnableFlowResult result;
    QString starts;
    bool tombstoned = false;
  };
  const std::vector<Row> rows{
      {"tombstoned", DocumentSyncEnableFlowOwnKeyTombstoned{},
       u"This device was previously removed from your account and can't re-establish it under the same identity. "
       u"Use \"Set up this device again\" below"_s,
       true},
      {"recovery-device", DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest{},
       u"This device can sync the document it already recovered"_s},
      {"identity-mismatch", DocumentSyncEnableFlowIdentityMismatch{},
       u"This device is already registered under different keys — see Cloud Devices."_s},
      {"served-key-mismatch", DocumentSyncEnableFlowServedKeyMismatch{},
       u"Your sync setup was changed by a device your "_s + device + u" doesn't trust. Your "_s + device},
      {"needs-claim", DocumentSyncEnableFlowNeedsAccountKeyClaim{},
       u"This device is already part of your sync ring, but doesn't hold your account key yet"_s},
      {"genesis-unknown", DocumentSyncEnableFlowGenesisUnknown{},
       u"Couldn't turn on sync. Check your internet and try again."_s},
      {"peer-approval", DocumentSyncEnableFlowNeedsPeerApproval{},
       u"Sync is already set up on your account. If you set it up on a computer of yours, open Cloud Devices ▸ This "
       u"device on your "_s + device + u" and click Make this device discoverable"_s},
      {"no-anchor", DocumentSyncEnableFlowRan{DocumentSyncEnableNoAnchorKeyHeld{}, std::nullopt},
       u"This device has no security anchor key yet — cloud sync setup is incomplete on this device."_s},
      {"re-anchor", DocumentSyncEnableFlowRan{DocumentSyncEnableNeedsReAnchorAdoption{}, std::nullopt},
       u"Your account's security key was recently re-anchored on another device."_s},
      {"alarmed", DocumentSyncEnableFlowRan{DocumentSyncEnableManifestAlarmed{}, std::nullopt},
       u"Your account's document list can't be verified on this device — contact support before enabling sync."_s},
      {"cap", DocumentSyncEnableFlowRan{DocumentSyncEnableCapReached{}, std::nullopt},
       u"You've reached the 5-document cloud sync limit for this account."_s},
      {"already", DocumentSyncEnableFlowRan{DocumentSyncAlreadyEnabled{}, std::nullopt},
       u"Cloud sync was already enabled for this document."_s},
      {"enabled", DocumentSyncEnableFlowRan{DocumentSyncEnabled{}, std::nullopt},
       u"Cloud sync enabled for this document."_s},
  };
  open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    actions->enables.push_back(row.result);
    ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
    click(u"cloud-sync-enable"_s);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(text(u"cloud-sync-enable-status"_s).startsWith(row.starts)) << text(u"cloud-sync-enable-status"_s).toStdString();
    EXPECT_EQ(shown(u"cloud-sync-set-up-again"_s) != nullptr, row.tombstoned);
    testsupport::saveScreenshot(window, u"cloud-sync-enable-"_s + QString::fromLatin1(row.name));
  }
  EXPECT_EQ(actions->reconciles, 1) << "only after sync was enabled";
  EXPECT_TRUE(reporter->contexts.empty()) << reporter->contexts.front().toStdString();
}

// The uid that the enable itself gave the document carries its own words
// away no more than any other.
TEST_F(CloudPageTest, TheEnableThatBindsTheDocumentKeepsItsSuccessLine) {
  // The uid is read anew only after the protection is reconciled.
  heldUid->start();
  actions->whileEnabling = [this] { container->set(testDocumentUidHeld, true); };
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(spinUntil([&] { return actions->reconciles == 1; }));
  heldUid->addResult(std::optional<QString>(u"doc-new"_s));
  heldUid->finish();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
  EXPECT_EQ(text(u"cloud-sync-enable-status"_s), u"Cloud sync enabled for this document."_s);
  testsupport::saveScreenshot(window, u"cloud-sync-enabled-now-synced"_s);
}

TEST_F(CloudPageTest, AForgedDocumentListAsksToContinueAndContinuingEnablesWithItsVersion) {
  CloudPageSeams seams = container->read(cloudPageSeamsProvider);
  seams.buildManifestContinuePrompt = [](const DocumentSyncEnableResult& prompt,
                                         std::function<void(std::int64_t)> onContinue, QWidget* parent) -> QWidget* {
    auto* button = new QPushButton(u"Continue"_s, parent);
    button->setObjectName(u"test-continue"_s);
    const std::int64_t version = std::get<DocumentSyncEnableForged>(prompt).headVersion;
    QObject::connect(button, &QPushButton::clicked, button, [onContinue, version] { onContinue(version); });
    return button;
  };
  std::vector<Override> all = overrides();
  all.push_back(constant<CloudPageSeams>(cloudPageSeamsProvider, seams));
  container = std::make_unique<StateContainer>(all);
  actions->enables.push_back(DocumentSyncEnableFlowRan{DocumentSyncEnableForged{7, u"Old laptop"_s}, std::nullopt});
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(idle());
  EXPECT_EQ(shown(u"cloud-sync-enable-status"_s), nullptr);
  ASSERT_TRUE(waitFor(u"test-continue"_s));
  click(u"test-continue"_s);
  ASSERT_TRUE(spinUntil([&] { return actions->enableCalls.size() == 2; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(actions->enableCalls[1].consented, std::optional<std::int64_t>(7));
  EXPECT_FALSE(actions->enableCalls[1].rematerialize);
  EXPECT_EQ(text(u"cloud-sync-enable-status"_s), u"Cloud sync enabled for this document."_s);
  EXPECT_EQ(shown(u"test-continue"_s), nullptr);
}

TEST_F(CloudPageTest, EnablingAsksFirstOnlyWhenAnotherSyncedDocumentIsFound) {
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  EXPECT_EQ(shown(u"cloud-sync-documents-tab-hint"_s), nullptr);
  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(spinUntil([&] { return actions->enableCalls.size() == 1; })) << "no question without a found document";
  ASSERT_TRUE(idle());

  container->set(testFoundDocuments, 1);
  ASSERT_TRUE(waitFor(u"cloud-sync-documents-tab-hint"_s));
  testsupport::saveScreenshot(window, u"cloud-sync-documents-hint"_s);
  click(u"cloud-sync-enable"_s);
  QPointer<QDialog> asked;
  ASSERT_TRUE(spinUntil([&] {
    asked = window.findChild<QDialog*>(u"enable-sync-confirm-dialog"_s);
    return asked != nullptr && asked->isVisible();
  }));
  testsupport::saveScreenshot(*asked, u"cloud-sync-enable-confirm"_s);
  QTest::mouseClick(asked->findChild<QPushButton*>(u"confirm-cancel"_s), Qt::LeftButton);
  ASSERT_TRUE(testsupport::deletedSoon(asked));
  EXPECT_EQ(actions->enableCalls.size(), 1u) << "cancelled";

  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(spinUntil([&] {
    asked = window.findChild<QDialog*>(u"enable-sync-confirm-dialog"_s);
    return asked != nullptr && asked->isVisible();
  }));
  QTest::mouseClick(asked->findChild<QPushButton*>(u"confirm-accept"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return actions->enableCalls.size() == 2; }));
}

TEST_F(CloudPageTest, AFailedEnableIsReportedAndToldOnce) {
  actions->enables.push_back(std::make_exception_ptr(Error("store down")));
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(idle());
  EXPECT_EQ(text(u"cloud-sync-enable-error"_s),
            u"Couldn't enable cloud sync for this document. Check your connection and try again."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"devSyncEnable"_s});
  EXPECT_TRUE(shown(u"cloud-sync-enable"_s)->isEnabled());
  testsupport::saveScreenshot(window, u"cloud-sync-enable-failed"_s);
}

// The recovery code is offered before the floor warning joins the line.
TEST_F(CloudPageTest, AFirstDeviceIsOfferedItsRecoveryCodeBeforeTheFloorWarning) {
  auto offered = std::make_shared<std::vector<QString>>();
  auto closeOffer = std::make_shared<QPromise<void>>();
  CloudPageSeams seams = container->read(cloudPageSeamsProvider);
  seams.showRecoveryCodeOffer = [offered, closeOffer](QWidget*, const QString& code) {
    offered->push_back(code);
    closeOffer->start();
    return closeOffer->future();
  };
  std::vector<Override> all = overrides();
  all.push_back(constant<CloudPageSeams>(cloudPageSeamsProvider, seams));
  container = std::make_unique<StateContainer>(all);
  actions->enables.push_back(DocumentSyncEnableFlowRan{DocumentSyncEnabled{true}, u"code words"_s});
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(spinUntil([&] { return offered->size() == 1; }));
  EXPECT_EQ(offered->front(), u"code words"_s);
  EXPECT_EQ(text(u"cloud-sync-enable-status"_s), u"Cloud sync enabled for this document."_s);
  EXPECT_TRUE(reporter->contexts.empty()) << "no floor report before the offer closes";
  closeOffer->finish();
  ASSERT_TRUE(idle());
  EXPECT_EQ(text(u"cloud-sync-enable-status"_s),
            u"Cloud sync enabled for this document.\n⚠ Could not record this device's own documents floor locally — "
            u"sync will still work; a future pull will re-establish it."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"devSyncEnable.authorFloorRecord"_s});
  testsupport::saveScreenshot(window, u"cloud-sync-enable-floor-warning"_s);
}

TEST_F(CloudPageTest, SyncNowPushesThenPullsAndTellsTheCounts) {
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  PushRunResult push;
  push.pushed = 4;
  push.tooLarge = 1;
  actions->pushed = push;
  PullCounts counts;
  counts.fetched = 5;
  counts.applied = 5;
  counts.needsNewerKeyVersion = 3;
  counts.missingKeyVersions = {2};
  actions->pulled = counts;
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
  click(u"cloud-sync-now"_s);
  ASSERT_TRUE(idle());
  EXPECT_EQ(text(u"cloud-sync-status"_s), u"Pushed 4, pulled 5, wrote 5, 3 waiting on a newer key."_s);
  EXPECT_EQ(text(u"cloud-sync-failure"_s), u"1 change is too large to sync. Check Document lists it."_s);
  EXPECT_EQ(container->read(pullMissingKeyVersionsProvider), (std::set<qint64>{2}));
  EXPECT_EQ(shown<QPushButton>(u"cloud-sync-now"_s)->text(), u"Sync now"_s);
  testsupport::saveScreenshot(window, u"cloud-sync-now-done"_s);

  // A refused push whose triage left records refused pulls no more.
  push = PushRunResult{};
  push.notice = u"2 changes couldn't be synced. They'll be retried."_s;
  actions->pushed = push;
  click(u"cloud-sync-now"_s);
  ASSERT_TRUE(idle());
  EXPECT_EQ(actions->pulls, 1);
  EXPECT_EQ(text(u"cloud-sync-failure"_s), u"2 changes couldn't be synced. They'll be retried."_s);
  EXPECT_EQ(shown(u"cloud-sync-status"_s), nullptr);
}

// "Last synced" follows the syncs the user runs: each one that finished
// is the last, not the one before it.
TEST_F(CloudPageTest, LastSyncedIsTheSyncNowThatJustFinished) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  auto now = std::make_shared<QDateTime>(QDate(2026, 3, 1), QTime(9, 30));
  std::vector<Override> all = overrides();
  all.push_back(constant<std::function<QDateTime()>>(autoSyncClockProvider, [now] { return *now; }));
  container = std::make_unique<StateContainer>(all);
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  container->controller(autoSyncStatusProvider).update([](const AutoSyncStatus& s) {
    return s.copyWith({.lastSyncedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0))});
  });
  open();
  ASSERT_TRUE(waitFor(u"auto-sync-status"_s));
  const auto lastSynced = [&] {
    QWidget* group = shown(u"auto-sync-status"_s);
    return group != nullptr ? group->findChild<QLabel*>()->text() : QString();
  };
  EXPECT_EQ(lastSynced(), u"Last synced 08:00."_s);
  for (const QTime& at : {QTime(9, 30), QTime(14, 5)}) {
    *now = QDateTime(QDate(2026, 3, 1), at);
    ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
    click(u"cloud-sync-now"_s);
    ASSERT_TRUE(idle());
    const QString expected = u"Last synced "_s + at.toString(u"HH:mm"_s) + u"."_s;
    ASSERT_TRUE(spinUntil([&] { return lastSynced() == expected; })) << lastSynced().toStdString();
  }
  // A sync that failed is not the last one.
  *now = QDateTime(QDate(2026, 3, 1), QTime(16, 0));
  actions->pulled = std::make_exception_ptr(Error("offline"));
  ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
  click(u"cloud-sync-now"_s);
  ASSERT_TRUE(idle());
  EXPECT_EQ(lastSynced(), u"Last synced 14:05."_s);
}

TEST_F(CloudPageTest, EachSyncFailureGetsItsLine) {
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  struct Row {
    const char* name;
    std::exception_ptr failure;
    QString line;
    std::vector<QString> reported;
  };
  const std::vector<Row> rows{
      {"self-revoked", std::make_exception_ptr(ManifestFloorSelfRevokedException()),
       u"This computer was removed from your account. Use Set up this device again under Cloud Devices ▸ This "
       u"device."_s,
       {}},
      {"needs-verification", std::make_exception_ptr(ManifestFloorNeedsVerificationException(u"dev-9"_s, 4)),
       signerNotVerifiedLines(u"that device"_s),
       {}},
      {"floor-alarmed", std::make_exception_ptr(ManifestFloorAlarmedException(3, std::nullopt)),
       u"Your account's document list can't be verified on this device. Sync has been refused."_s,
       {}},
      {"no-key", std::make_exception_ptr(NoDocumentKeyHeldError(u"doc-1"_s)),
       u"This computer doesn't hold this document's key yet. Get it under Cloud ▸ Sync ▸ Get this document's key, "
       u"then sync again."_s,
       {u"devSync"_s}},
      {"other", std::make_exception_ptr(Error("offline")),
       u"Sync didn't finish. Check your connection and try again."_s,
       {u"devSync"_s}},
  };
  open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reporter->contexts.clear();
    actions->pulled = row.failure;
    ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
    click(u"cloud-sync-now"_s);
    ASSERT_TRUE(idle());
    EXPECT_EQ(text(u"cloud-sync-failure"_s), row.line);
    EXPECT_EQ(reporter->contexts, row.reported);
    testsupport::saveScreenshot(window, u"cloud-sync-failed-"_s + QString::fromLatin1(row.name));
  }
}

TEST_F(CloudPageTest, AFileBoundElsewhereOpensTheMismatchDialogAndCancelChangesNothing) {
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  actions->pushed = std::make_exception_ptr(DocumentBindingMismatch(u"doc-1"_s));
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
  click(u"cloud-sync-now"_s);
  QPointer<QDialog> dialog;
  ASSERT_TRUE(spinUntil([&] {
    dialog = window.findChild<QDialog*>(u"binding-mismatch-dialog"_s);
    return dialog != nullptr && dialog->isVisible();
  }));
  testsupport::saveScreenshot(*dialog, u"cloud-sync-binding-mismatch"_s);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"binding-mismatch-cancel"_s), Qt::LeftButton);
  ASSERT_TRUE(testsupport::deletedSoon(dialog));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(actions->enableCalls.empty());
  EXPECT_EQ(actions->pulls, 0);
  EXPECT_EQ(shown(u"cloud-sync-failure"_s), nullptr);
}

// The two other answers: a brand-new cloud document, or the synced one
// opened in a fresh file.
TEST_F(CloudPageTest, TheMismatchDialogStartsANewDocumentOrOpensTheSyncedOne) {
  auto joins = std::make_shared<std::vector<QString>>();
  CloudPageSeams seams = container->read(cloudPageSeamsProvider);
  seams.joinSyncedDocument = [joins](StateContainer&, QWidget*, const QString& documentUid, const QString&) {
    joins->push_back(documentUid);
    return QtFuture::makeReadyFuture(CloudPageSeams::JoinOutcome{true, std::nullopt});
  };
  std::vector<Override> all = overrides();
  all.push_back(constant<CloudPageSeams>(cloudPageSeamsProvider, seams));
  container = std::make_unique<StateContainer>(all);
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  actions->pushed = std::make_exception_ptr(DocumentBindingMismatch(u"doc-1"_s));
  open();
  const auto answer = [&](const QString& button) {
    ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
    click(u"cloud-sync-now"_s);
    QPointer<QDialog> dialog;
    ASSERT_TRUE(spinUntil([&] {
      dialog = window.findChild<QDialog*>(u"binding-mismatch-dialog"_s);
      return dialog != nullptr && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    ASSERT_TRUE(testsupport::deletedSoon(dialog));
  };
  answer(u"binding-mismatch-new-document"_s);
  ASSERT_TRUE(spinUntil([&] { return actions->enableCalls.size() == 1; }));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(actions->enableCalls[0].rematerialize);
  EXPECT_EQ(actions->enableCalls[0].consented, std::nullopt);
  EXPECT_EQ(text(u"cloud-sync-status"_s), u"Cloud sync enabled for this document."_s);

  answer(u"binding-mismatch-open-synced"_s);
  ASSERT_TRUE(spinUntil([&] { return joins->size() == 1; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(joins->front(), u"doc-1"_s);
  EXPECT_EQ(text(u"cloud-sync-status"_s),
            u"Joined. Now get this document's key: Cloud ▸ Sync ▸ Get this document's key."_s);
  EXPECT_EQ(actions->enableCalls.size(), 1u);
}

TEST_F(CloudPageTest, ANewCloudUidClearsTheCarriedLines) {
  actions->enables.push_back(DocumentSyncEnableFlowRan{DocumentSyncEnableCapReached{}, std::nullopt});
  container->controller(pullMissingKeyVersionsProvider).publish({3});
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(idle());
  ASSERT_FALSE(text(u"cloud-sync-enable-status"_s).isEmpty());
  container->set(testDocumentUid, std::optional<QString>(u"doc-2"_s));
  ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
  EXPECT_EQ(shown(u"cloud-sync-enable-status"_s), nullptr);
  EXPECT_TRUE(container->read(pullMissingKeyVersionsProvider).empty());
}

TEST_F(CloudPageTest, TheStatusLinesFollowAutomaticSync) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-now"_s));
  EXPECT_EQ(shown(u"auto-sync-status"_s), nullptr) << "nothing synced, nothing waiting";
  container->controller(autoSyncStatusProvider).update([](const AutoSyncStatus& s) {
    return s.copyWith({.waiting = 0, .waitingForConnection = true});
  });
  EXPECT_EQ(shown(u"auto-sync-status"_s), nullptr) << "no connection line while nothing waits";
  const QDateTime at(QDate(2026, 3, 1), QTime(14, 5));
  container->controller(autoSyncStatusProvider).update([at](const AutoSyncStatus& s) {
    return s.copyWith({.lastSyncedAt = at, .line = AutoSyncLine{std::nullopt, 2, 0}, .waiting = 3});
  });
  ASSERT_TRUE(waitFor(u"auto-sync-status"_s));
  QStringList lines;
  for (QLabel* line : shown(u"auto-sync-status"_s)->findChildren<QLabel*>()) lines << line->text();
  EXPECT_EQ(lines, (QStringList{u"Last synced 14:05."_s,
                                u"3 changes waiting to sync."_s, u"Waiting for a connection."_s}));
  EXPECT_EQ(text(u"cloud-sync-failure"_s), u"2 changes are too large to sync. Check Document lists them."_s);
  testsupport::saveScreenshot(window, u"cloud-sync-auto-status"_s);
}

// The sections filled in later keep their state while the section's lines
// change; the missing-key one shows only while key versions are missing.
TEST_F(CloudPageTest, TheSectionsBelowTheSyncControlsLastAcrossItsChanges) {
  CloudPageSeams seams = container->read(cloudPageSeamsProvider);
  seams.buildDocumentAccessSection = [](StateContainer&, const QString& documentUid, const QString&,
                                        QWidget* parent) -> QWidget* {
    auto* made = new QLabel(documentUid, parent);
    made->setObjectName(u"test-access"_s);
    return made;
  };
  seams.buildMissingKeyVersionSection = [](StateContainer&, const QString&, const QString&, QWidget* parent) -> QWidget* {
    auto* made = new QLabel(u"missing"_s, parent);
    made->setObjectName(u"test-missing-key"_s);
    return made;
  };
  std::vector<Override> all = overrides();
  all.push_back(constant<CloudPageSeams>(cloudPageSeamsProvider, seams));
  container = std::make_unique<StateContainer>(all);
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  EXPECT_EQ(shown(u"test-access"_s), nullptr) << "not synced";
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  ASSERT_TRUE(waitFor(u"test-access"_s));
  const QPointer<QWidget> access = shown(u"test-access"_s);
  EXPECT_EQ(shown(u"test-missing-key"_s), nullptr);
  container->controller(pullMissingKeyVersionsProvider).publish({4});
  ASSERT_TRUE(waitFor(u"test-missing-key"_s));
  container->controller(autoSyncStatusProvider).update([](const AutoSyncStatus& s) {
    return s.copyWith({.waiting = 2});
  });
  ASSERT_TRUE(waitFor(u"auto-sync-status"_s));
  EXPECT_EQ(shown(u"test-access"_s), access.data()) << "the same section";
  container->set(testDocumentUid, std::optional<QString>(u"doc-2"_s));
  ASSERT_TRUE(spinUntil([&] { return text(u"test-access"_s) == u"doc-2"_s; }));
  EXPECT_TRUE(access.isNull()) << "made anew for the other document";
  EXPECT_EQ(shown(u"test-missing-key"_s), nullptr) << "the missing versions went with the uid";
}

TEST_F(CloudPageTest, AnUnreadableSyncStateIsToldAndReportedOnce) {
  container->set(testDocumentUidFails, true);
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-document-state-error"_s));
  EXPECT_EQ(std::count(reporter->contexts.begin(), reporter->contexts.end(), u"cloudSyncDocumentState"_s), 1);
  EXPECT_EQ(std::count(reporter->contexts.begin(), reporter->contexts.end(), u"cloudCaptureDocumentState"_s), 1);
  testsupport::saveScreenshot(window, u"cloud-sync-state-error"_s);
}

// A document whose key was refused in a recovery cannot sync; once the
// account is re-anchored it starts again as a new cloud document.
TEST_F(CloudPageTest, ARefusedDocumentStartsAgainOnlyAfterReAnchoring) {
  const SyncDekProvisioner provisioner(u"u1"_s, u"doc-1"_s, sodium, kv);
  QFuture<void> refused = provisioner.markRefused();
  ASSERT_TRUE(spinUntil([&] { return refused.isFinished(); }));
  container->set(testDocumentUid, std::optional<QString>(u"doc-1"_s));
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-refused-line"_s));
  EXPECT_EQ(shown(u"cloud-sync-now"_s), nullptr);
  EXPECT_EQ(shown(u"cloud-sync-start-again"_s), nullptr);
  testsupport::saveScreenshot(window, u"cloud-sync-refused"_s);

  QFuture<void> reAnchored = AccountKeyStore(kv).markReAnchored(u"u1"_s);
  ASSERT_TRUE(spinUntil([&] { return reAnchored.isFinished(); }));
  // Read anew as the wipe and the re-anchor ceremony have it read.
  container->set(testUser, std::optional<QString>());
  container->set(testUser, std::optional<QString>(u"u1"_s));
  ASSERT_TRUE(waitFor(u"cloud-sync-start-again"_s));
  actions->enables.push_back(DocumentSyncEnableFlowOwnKeyTombstoned{});
  click(u"cloud-sync-start-again"_s);
  QPointer<QDialog> asked;
  ASSERT_TRUE(spinUntil([&] {
    asked = window.findChild<QDialog*>(u"start-again-confirm-dialog"_s);
    return asked != nullptr && asked->isVisible();
  }));
  testsupport::saveScreenshot(*asked, u"cloud-sync-start-again-confirm"_s);
  QTest::mouseClick(asked->findChild<QPushButton*>(u"confirm-accept"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return actions->enableCalls.size() == 1; }));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(actions->enableCalls[0].rematerialize);
  EXPECT_TRUE(text(u"cloud-sync-status"_s).startsWith(u"This device was previously removed from your account"_s));
  EXPECT_NE(shown(u"cloud-sync-start-again-set-up-again"_s), nullptr);
  EXPECT_EQ(actions->reconciles, 1) << "whatever the result";
  testsupport::saveScreenshot(window, u"cloud-sync-start-again-tombstoned"_s);
}

TEST_F(CloudPageTest, SettingUpAgainClearsTheLinesOrSaysItCouldNot) {
  auto wipes = std::make_shared<std::deque<std::exception_ptr>>();
  CloudPageSeams seams = container->read(cloudPageSeamsProvider);
  seams.wipeThisDeviceSyncIdentity = [wipes](StateContainer&) {
    std::exception_ptr next = wipes->empty() ? nullptr : wipes->front();
    if (!wipes->empty()) wipes->pop_front();
    return next ? QtFuture::makeExceptionalFuture(next) : QtFuture::makeReadyFuture();
  };
  std::vector<Override> all = overrides();
  all.push_back(constant<CloudPageSeams>(cloudPageSeamsProvider, seams));
  container = std::make_unique<StateContainer>(all);
  wipes->push_back(std::make_exception_ptr(Error("keychain locked")));
  wipes->push_back(nullptr);
  actions->enables.push_back(DocumentSyncEnableFlowOwnKeyTombstoned{});
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-enable"_s));
  click(u"cloud-sync-enable"_s);
  ASSERT_TRUE(idle());
  const auto setUpAgain = [&] {
    const std::size_t left = wipes->size();
    click(u"cloud-sync-set-up-again"_s);
    QPointer<QDialog> asked;
    ASSERT_TRUE(spinUntil([&] {
      asked = window.findChild<QDialog*>(u"set-up-again-confirm-dialog"_s);
      return asked != nullptr && asked->isVisible();
    }));
    QTest::mouseClick(asked->findChild<QPushButton*>(u"confirm-accept"_s), Qt::LeftButton);
    ASSERT_TRUE(testsupport::deletedSoon(asked));
    ASSERT_TRUE(spinUntil([&] { return wipes->size() < left && !section()->state().settingUpAgain; }));
  };
  setUpAgain();
  EXPECT_EQ(text(u"cloud-sync-enable-error"_s), u"Couldn't set up this device again. Try again."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"setUpThisDeviceAgain"_s});
  EXPECT_FALSE(text(u"cloud-sync-enable-status"_s).isEmpty()) << "the other lines stay";
  setUpAgain();
  EXPECT_EQ(shown(u"cloud-sync-enable-status"_s), nullptr);
  EXPECT_EQ(shown(u"cloud-sync-enable-error"_s), nullptr);
  EXPECT_EQ(shown(u"cloud-sync-set-up-again"_s), nullptr);
}

TEST_F(CloudPageTest, AFailedSignOutIsReportedAndToldInTheSnackBar) {
  SnackBarHost messages(&window, world.clock);
  open();
  ASSERT_TRUE(waitFor(u"cloud-sync-sign-out"_s));
  click(u"cloud-sync-sign-out"_s);
  ASSERT_EQ(world.actions->named(u"signOut"_s).size(), 1u);
  world.actions->named(u"signOut"_s).front().fail(std::make_exception_ptr(Error("offline")));
  ASSERT_TRUE(spinUntil([&] { return messages.current() != nullptr; }));
  EXPECT_EQ(messages.current()->content().message, u"Couldn't sign out. Try again."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"cloudSignOut"_s});
}

TEST(CloudPageRecorder, AFailureIsReportedOnceEachTimeItBegins) {
  auto reporter = std::make_shared<ContextReporter>();
  const auto failed = AsyncValue<int>::failure(std::make_exception_ptr(Error("x")));
  const auto loaded = AsyncValue<int>::data(1);
  recordWhenErrored<int>(reporter, nullptr, failed, u"a"_s);
  recordWhenErrored<int>(reporter, &failed, failed, u"b"_s);
  recordWhenErrored<int>(reporter, &loaded, loaded, u"c"_s);
  recordWhenErrored<int>(reporter, &loaded, failed, u"d"_s);
  EXPECT_EQ(reporter->contexts, (std::vector<QString>{u"a"_s, u"d"_s}));
}

TEST(CloudPageVerify, WithoutTheDevicesSectionOnlyTheRequestIsSet) {
  StateContainer container({Override::of(loftdeskSyncGateOpenProvider,
                                         ComputedProvider<bool>(u"gate"_s, [](Ref&) { return false; }))});
  container.set(selectedSectionProvider, 2);
  openVerifyDeviceOnCloudDevices(container, u"dev-7"_s);
  EXPECT_EQ(container.read(verifyApproverRequestProvider), std::optional<QString>(u"dev-7"_s));
  EXPECT_EQ(container.read(selectedSectionProvider), 2);
}

}  // namespace
}  // namespace pv
