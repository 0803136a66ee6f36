// The screens that move a document's key and guard the account's document
// list: the document access card, the missing-key card, the continue
// prompts, the floor recovery dialog and the recovery-code offer, over the
// real ring listing on a scripted ring and scripted key services.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <variant>
#include <vector>

#include "app/platform/host_channels.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "cloud/testing/context_reporter.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/recovery/recovery_code_offer_dialog.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/cloud/sync/document_access_section.h"
#include "ui/cloud/sync/manifest_continue_prompts.h"
#include "ui/cloud/sync/manifest_floor_recovery_dialog.h"
#include "ui/cloud/sync/missing_key_version_section.h"
#include "ui/documents/commands/dialog_file_panels.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

const QString kUser = u"user-1"_s;
const QString kDoc = u"doc-1"_s;
const QString kSelf = u"self-device-0001"_s;
const QColor kErrorRed(0xB3, 0x26, 0x1E);

const SettableProvider<std::optional<QString>> testUser(u"testKeyScreensUser"_s, u"user-1"_s);

using testsupport::ContextReporter;

template <class T>
QFuture<T> unused() {
  throw std::logic_error("not used by these screens");
}

// Lists the scripted devices (or fails); nothing else.
class ListingRing final : public EnrollmentRingTransport {
 public:
  std::vector<DeviceEnrollmentRecord> devices;
  bool fails = false;
  QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString&) const override {
    if (fails) {
      return QtFuture::makeExceptionalFuture<std::vector<DeviceEnrollmentRecord>>(
          std::make_exception_ptr(std::runtime_error("ring down")));
    }
    return QtFuture::makeReadyFuture(devices);
  }
  QFuture<RingDeviceList> listDevicesReporting(const QString&) const override { return unused<RingDeviceList>(); }
  QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString&, const QString&) const override {
    return unused<std::optional<DeviceEnrollmentRecord>>();
  }
  QFuture<RingDeviceFetch> fetchDeviceReporting(const QString&, const QString&) const override {
    return unused<RingDeviceFetch>();
  }
  QFuture<void> createPendingDevice(const PendingDevice&, const QString&) const override { return unused<void>(); }
  QFuture<void> activateDevice(std::int64_t, const QString&, const QString&) const override { return unused<void>(); }
  QFuture<void> revokeDevice(const QString&, const QString&) const override { return unused<void>(); }
  QFuture<void> renameDevice(const QString&, const QString&, const QString&) const override { return unused<void>(); }
  QFuture<void> backfillAppKind(const QString&, const QString&) const override { return unused<void>(); }
  QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch&, const QString&) const override {
    return unused<GenesisRootBatchResult>();
  }
  QFuture<void> writeApprovalKeys(const ApprovalKeys&, const QString&) const override { return unused<void>(); }
  QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation&, const QString&) const override {
    return unused<void>();
  }
  QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(const QString&, std::int64_t,
                                                                              const QString&) const override {
    return unused<std::optional<WrappedAnchorKeyWire>>();
  }
  QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(const QString&, std::int64_t,
                                                                                const QString&) const override {
    return unused<std::optional<WrappedCabinetKeyWire>>();
  }
};

// A keychain in memory whose reads fail while `readsFail`.
class FlakyStore final : public SecureKeyValueStore {
 public:
  mutable std::map<QString, QString> items;
  bool readsFail = false;
  QFuture<std::optional<QString>> read(const QString& key) const override {
    if (readsFail) {
      return QtFuture::makeExceptionalFuture<std::optional<QString>>(
          std::make_exception_ptr(std::runtime_error("keychain locked")));
    }
    const auto found = items.find(key);
    return QtFuture::makeReadyFuture(found == items.end() ? std::optional<QString>() : std::optional(found->second));
  }
  QFuture<void> write(const QString& key, const QString& value) const override {
    items[key] = value;
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> remove(const QString& key) const override {
    items.erase(key);
    return QtFuture::makeReadyFuture();
  }
};

// The key services' answers, one per call, and what was asked.
struct ScriptedKeys {
  std::variant<DekVersionResolution, std::exception_ptr> resolution = DekVersionResolution(DekVersionResolved{3});
  std::variant<DekLaneGrantResult, std::exception_ptr> grant = DekLaneGrantResult::success;
  std::map<QString, QByteArray> trusted;
  std::variant<bool, std::exception_ptr> claim = true;
  std::set<QString> holders;
  int resolves = 0;
  int grants = 0;
  int claims = 0;
  int holderReads = 0;
  std::vector<std::int64_t> versionsAsked;
  std::deque<std::variant<DekVersionFetchResult, std::exception_ptr>> fetches;
  std::vector<std::pair<QString, std::int64_t>> fetched;
  std::optional<QByteArray> verifyAnswer = QByteArray(32, 's');
  std::vector<QString> verifiedWords;
};

template <class T, class V>
QFuture<T> answer(const V& scripted) {
  if (const auto* failure = std::get_if<std::exception_ptr>(&scripted)) return QtFuture::makeExceptionalFuture<T>(*failure);
  return QtFuture::makeReadyFuture(std::get<T>(scripted));
}

DeviceEnrollmentRecord device(const QString& id, const QString& model, std::optional<QString> name = std::nullopt,
                              const QString& status = u"active"_s) {
  DeviceEnrollmentRecord record;
  record.deviceId = id;
  record.model = model;
  record.name = std::move(name);
  record.status = status;
  return record;
}

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

class DocumentKeyScreensTest : public ::testing::Test {
 protected:
  DocumentKeyScreensTest() {
    window.resize(640, 720);
    window.show();
    ring->devices = {device(kSelf, u"ThinkPad"_s, u"Work laptop"_s), device(u"pixel-device-abc123"_s, u"Pixel 8"_s),
                     device(u"ipad42"_s, u"iPad"_s, u"Kitchen iPad"_s),
                     device(u"old-device-999999"_s, u"Old Mac"_s, std::nullopt, u"revoked"_s)};
  }
  ~DocumentKeyScreensTest() override {
    delete card.data();
    // A dialog may own another: each goes only while it is still there.
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(top)) dialogs.emplace_back(dialog);
    }
    for (const QPointer<QDialog>& dialog : dialogs) delete dialog.data();
  }

  void SetUp() override {
    std::vector<Override> all;
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(Override::of(currentUserUidProvider, ComputedProvider<std::optional<QString>>(
                                                           u"uid"_s, [](Ref& ref) { return ref.watch(testUser); })));
    all.push_back(Override::of(enrollmentDeviceIdProvider, FutureProvider<QString>(u"device"_s, [](Ref&) {
                                 return std::optional(QtFuture::makeReadyFuture(kSelf));
                               })));
    all.push_back(Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                                   u"sodium"_s, [sodium = sodium](Ref&) {
                                                     return std::optional(QtFuture::makeReadyFuture(sodium));
                                                   })));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, kv));
    all.push_back(constant<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, ring));
    all.push_back(constant<std::shared_ptr<const DocumentManifestFloorStore>>(
        documentManifestFloorStoreProvider, std::make_shared<const DocumentManifestFloorStore>(floorKeychain)));
    ScriptedKeys* const script = &keys;
    DocumentAccessActions access;
    access.resolveDekVersion = [script](StateContainer&, const QString&, const QString&) {
      ++script->resolves;
      return answer<DekVersionResolution>(script->resolution);
    };
    access.grant = [script](StateContainer&, const QString&, std::int64_t version, const QString&, const QString&,
                          const QString&) {
      ++script->grants;
      script->versionsAsked.push_back(version);
      return answer<DekLaneGrantResult>(script->grant);
    };
    access.trustedDevices = [script](StateContainer&, const QString&) { return QtFuture::makeReadyFuture(script->trusted); };
    access.claim = [script](StateContainer&, const QString&, std::int64_t version, const QString&, const QString&,
                          const QByteArray&, const QString&) {
      ++script->claims;
      script->versionsAsked.push_back(version);
      return answer<bool>(script->claim);
    };
    access.knownHolders = [script](Ref&, const KnownDekHoldersKey&) -> std::optional<QFuture<std::set<QString>>> {
      ++script->holderReads;
      return QtFuture::makeReadyFuture(script->holders);
    };
    all.push_back(constant<DocumentAccessActions>(documentAccessActionsProvider, access));
    all.push_back(constant<DekVersionFetch>(
        dekVersionFetchProvider, [script](StateContainer&, const QString& source, std::int64_t version, const QString&,
                                        const QString&, const QString&) {
          script->fetched.emplace_back(source, version);
          auto next = script->fetches.front();
          script->fetches.pop_front();
          return answer<DekVersionFetchResult>(next);
        }));
    all.push_back(constant<FloorRecoveryVerify>(
        floorRecoveryVerifyProvider, [script](StateContainer&, const QString&, const QString& words, const QString&) {
          script->verifiedWords.push_back(words);
          return QtFuture::makeReadyFuture(script->verifyAnswer);
        }));
    container = std::make_unique<StateContainer>(std::move(all));
  }

  void holdKeyVersion(std::int64_t version) {
    const SyncDekProvisioner provisioner(kUser, kDoc, sodium, kv);
    QFuture<void> adopted = provisioner.adoptDek(SecretBytes::copyOf(QByteArray(32, 'k')), version);
    ASSERT_TRUE(spinUntil([&] { return adopted.isFinished(); }));
    refreshSyncKeyProviders(*container);
  }

  template <class T = QWidget>
  T* shown(const QString& name, QWidget* in = nullptr) {
    QWidget* root = in != nullptr ? in : &window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (T* found : root->findChildren<T*>(name)) {
      if (found->isVisibleTo(root)) return found;
    }
    return nullptr;
  }
  // Widgets put in a shown layout show from the event loop.
  template <class T>
  T* waitShown(const QString& name, QWidget* in = nullptr) {
    T* found = nullptr;
    spinUntil([&] { return (found = shown<T>(name, in)) != nullptr; });
    return found;
  }
  QString text(const QString& name, QWidget* in = nullptr) {
    auto* label = waitShown<QLabel>(name, in);
    return label != nullptr ? label->text() : QString();
  }
  bool isRed(const QString& name) {
    auto* label = waitShown<QLabel>(name);
    return label != nullptr && label->palette().color(QPalette::WindowText) == kErrorRed;
  }
  void choose(const QString& pickerName, const QString& deviceId, QWidget* in = nullptr) {
    QComboBox* picker = waitShown<QComboBox>(pickerName, in);
    ASSERT_NE(picker, nullptr) << pickerName.toStdString();
    const int index = picker->findData(deviceId);
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
  }
  void click(const QString& name, QWidget* in = nullptr) {
    QPushButton* button = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      button = waitShown<QPushButton>(name, in);
      return button != nullptr && button->isEnabled();
    })) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QStringList items(const QString& pickerName) {
    QStringList labels;
    if (QComboBox* picker = waitShown<QComboBox>(pickerName)) {
      for (int i = 0; i < picker->count(); ++i) labels << picker->itemText(i);
    }
    return labels;
  }
  DocumentAccessSection* openAccess() {
    auto* made = new DocumentAccessSection(*container, kDoc, u"Household.pvdb"_s, &window);
    card = made;
    made->resize(window.size());
    made->show();
    return made;
  }
  QDialog* topDialog(const QString& name) {
    QDialog* found = nullptr;
    spinUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog != nullptr && dialog->objectName() == name && dialog->isVisible()) found = dialog;
      }
      return found != nullptr;
    });
    return found;
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      std::make_shared<MemorySecretStore>(), HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<FlakyStore> floorKeychain = std::make_shared<FlakyStore>();
  std::shared_ptr<ListingRing> ring = std::make_shared<ListingRing>();
  ScriptedKeys keys;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  QPointer<QWidget> card;
};

// No held version opens on the get tab, a held one on the share tab; the
// pickers list the other active devices, a short id whole, and the known
// holders marked on the share tab only.
TEST_F(DocumentKeyScreensTest, TheCardOpensOnTheTabTheHeldKeysDecideAndListsTheOtherActiveDevices) {
  keys.holders = {u"ipad42"_s};
  openAccess();
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-access-tabs-1"_s) != nullptr; }));
  EXPECT_EQ(waitShown<QTabWidget>(u"document-access-tabs-1"_s)->currentIndex(), 1);
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-access-source"_s) != nullptr; }));
  EXPECT_EQ(items(u"document-access-source"_s),
            (QStringList{u"Pixel 8 (…abc123)"_s, u"Kitchen iPad (…ipad42)"_s}));
  EXPECT_EQ(text(u"document-access-get-text"_s),
            u"This computer can't open Household.pvdb yet. First, on a device that can: Cloud ▸ Sync ▸ Share this "
            u"document ▸ choose this computer (Work laptop (…e-0001)). Then choose that device here."_s);
  EXPECT_FALSE(waitShown<QPushButton>(u"document-access-receive"_s)->isEnabled());
  testsupport::saveScreenshot(window, u"document-access-get"_s);
  delete card.data();

  holdKeyVersion(1);
  openAccess();
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-access-tabs-0"_s) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return items(u"document-access-target"_s).size() == 2 &&
                                     items(u"document-access-target"_s)[1].endsWith(u"access"_s); }));
  EXPECT_EQ(items(u"document-access-target"_s),
            (QStringList{u"Pixel 8 (…abc123)"_s, u"Kitchen iPad (…ipad42) — already has access"_s}));
  EXPECT_FALSE(waitShown<QPushButton>(u"document-access-grant"_s)->isEnabled());
  choose(u"document-access-target"_s, u"pixel-device-abc123"_s);
  EXPECT_TRUE(waitShown<QPushButton>(u"document-access-grant"_s)->isEnabled());
  testsupport::saveScreenshot(window, u"document-access-share"_s);
}

TEST_F(DocumentKeyScreensTest, ARingWithoutOtherDevicesOrThatFailsReplacesTheTabContent) {
  ring->devices = {device(kSelf, u"ThinkPad"_s)};
  openAccess();
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-access-no-devices"_s) != nullptr; }));
  EXPECT_EQ(text(u"document-access-no-devices"_s), u"No other active devices in your sync ring yet."_s);
  delete card.data();

  ring->fails = true;
  refreshRingDevices(*container, kUser);
  openAccess();
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-access-devices-error"_s) != nullptr; }));
  EXPECT_EQ(text(u"document-access-devices-error"_s),
            u"Couldn't load your other devices. Check your connection and try again."_s);
  EXPECT_EQ(std::count(reporter->contexts.begin(), reporter->contexts.end(), u"documentAccessRingDevices"_s), 1);
  testsupport::saveScreenshot(window, u"document-access-devices-failed"_s);
}

TEST_F(DocumentKeyScreensTest, EachGrantOutcomeHasItsLine) {
  holdKeyVersion(1);
  using R = DekLaneGrantResult;
  const struct {
    const char* what;
    std::variant<DekVersionResolution, std::exception_ptr> resolution;
    std::variant<R, std::exception_ptr> grant;
    QString result;
    bool succeeded;
    QString error;
  } cases[] = {
      {"success", DekVersionResolved{3}, R::success, u"Access granted."_s, true, {}},
      {"not holder", DekVersionResolved{3}, R::notHolder,
       u"This computer doesn't hold this document's key yet. Get it first, under Get this document's key."_s, false, {}},
      {"not found", DekVersionResolved{3}, R::targetNotFound, u"That device was not found."_s, false, {}},
      {"revoked", DekVersionResolved{3}, R::targetNotEligible,
       u"That device has been revoked and can no longer be granted access."_s, false, {}},
      {"not verified", DekVersionResolved{3}, R::targetNotOobVerified,
       u"This computer hasn't verified Pixel 8 (…abc123) yet. Verify it under Cloud Devices ▸ Other devices first."_s,
       false, {}},
      {"key changed", DekVersionResolved{3}, R::targetKeyChanged,
       u"That device's encryption key is not the one you verified, so access was not granted. Check it on Cloud "
       u"Devices, and verify it again (Other devices ▸ Verify again…) or remove it."_s,
       false, {}},
      {"unverifiable list", DekVersionManifestUnverifiable{}, R::success, {}, false,
       u"This computer can't verify your account's document list, so it can't share or receive this document's key. "
       u"Trying again won't help: open Cloud ▸ Documents to see why and what to do."_s},
      {"not in list", DekVersionDocumentNotInManifest{}, R::success, {}, false,
       u"This document isn't in the account's document list yet — try again in a moment."_s},
      {"offline", DekVersionResolved{3}, std::make_exception_ptr(std::runtime_error("offline")), {}, false,
       u"Couldn't grant access. Check your connection and try again."_s},
  };
  auto* access = openAccess();
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-access-target"_s) != nullptr; }));
  choose(u"document-access-target"_s, u"pixel-device-abc123"_s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    keys.resolution = c.resolution;
    keys.grant = c.grant;
    const int grantsBefore = keys.grants;
    const int readsBefore = keys.holderReads;
    click(u"document-access-grant"_s);
    ASSERT_TRUE(spinUntil([&] { return !access->state().granting; }));
    EXPECT_EQ(access->state().grantResultLine.value_or(QString()), c.result);
    EXPECT_EQ(access->state().grantSucceeded, c.succeeded);
    EXPECT_EQ(access->state().grantErrorLine.value_or(QString()), c.error);
    const bool granted = std::holds_alternative<DekVersionResolution>(c.resolution) &&
                         std::holds_alternative<DekVersionResolved>(std::get<DekVersionResolution>(c.resolution));
    EXPECT_EQ(keys.grants - grantsBefore, granted ? 1 : 0);
    if (granted && std::holds_alternative<R>(c.grant)) {
      // The marks are read anew after a grant.
      EXPECT_TRUE(spinUntil([&] { return keys.holderReads > readsBefore; }));
    }
    if (!c.result.isEmpty()) {
      ASSERT_TRUE(spinUntil([&] { return !text(u"document-access-grant-result"_s).isEmpty(); }));
      EXPECT_EQ(isRed(u"document-access-grant-result"_s), !c.succeeded);
    }
    if (!c.error.isEmpty()) {
      EXPECT_TRUE(spinUntil([&] { return isRed(u"document-access-grant-error"_s); }));
    }
  }
  EXPECT_EQ(keys.versionsAsked.front(), 3);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"devDocumentGrant"_s});
}

// A source never verified here stops before any cloud read; a missing or
// refused lane is the not-shared line naming this computer; a key that came
// back reads the held keys again.
TEST_F(DocumentKeyScreensTest, EachReceiveOutcomeHasItsLineAndAnUnverifiedSourceReadsNothing) {
  auto* access = openAccess();
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-access-source"_s) != nullptr; }));
  choose(u"document-access-source"_s, u"pixel-device-abc123"_s);
  click(u"document-access-receive"_s);
  ASSERT_TRUE(spinUntil([&] { return !access->state().receiving; }));
  EXPECT_EQ(access->state().receiveErrorLine.value_or(QString()),
            u"This device has not OOB-verified Pixel 8 (…abc123) yet — verify it on Cloud Devices first."_s);
  EXPECT_EQ(keys.resolves, 0);
  EXPECT_EQ(keys.claims, 0);
  testsupport::saveScreenshot(window, u"document-access-receive-unverified"_s);

  keys.trusted[u"pixel-device-abc123"_s] = QByteArray(32, 'p');
  const struct {
    const char* what;
    std::variant<bool, std::exception_ptr> claim;
    QString result;
    bool succeeded;
    QString error;
  } cases[] = {
      {"no lane", false,
       u"That device hasn't shared this document with this computer yet. On it, open Cloud ▸ Sync ▸ Share this "
       u"document and choose Work laptop (…e-0001), then try again."_s,
       false, {}},
      {"offline", std::make_exception_ptr(std::runtime_error("offline")), {}, false,
       u"Couldn't receive the document key. Check your connection and try again."_s},
      {"received", true, u"Document key received — this device can now sync this document."_s, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    keys.claim = c.claim;
    const int refreshes = container->read(syncKeyRefreshProvider);
    click(u"document-access-receive"_s);
    ASSERT_TRUE(spinUntil([&] { return !access->state().receiving; }));
    EXPECT_EQ(access->state().receiveResultLine.value_or(QString()), c.result);
    EXPECT_EQ(access->state().receiveSucceeded, c.succeeded);
    EXPECT_EQ(access->state().receiveErrorLine.value_or(QString()), c.error);
    EXPECT_EQ(container->read(syncKeyRefreshProvider) != refreshes, c.succeeded);
  }
  EXPECT_EQ(keys.claims, 3);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"devDocumentClaim"_s});
  testsupport::saveScreenshot(window, u"document-access-received"_s);
}

TEST_F(DocumentKeyScreensTest, TheMissingKeyCardFetchesOneVersionAtATimeAndTellsEachOutcome) {
  container->controller(pullMissingKeyVersionsProvider).publish({7});
  auto* missing = new MissingKeyVersionSection(*container, kDoc, kUser, &window);
  card = missing;
  missing->resize(window.size());
  missing->show();
  ASSERT_TRUE(spinUntil([&] { return shown(u"missing-key-version-source"_s) != nullptr; }));
  EXPECT_EQ(text(u"missing-key-version-title"_s), u"Newer key needed"_s);
  container->controller(pullMissingKeyVersionsProvider).publish({7, 9});
  ASSERT_TRUE(spinUntil([&] { return text(u"missing-key-version-title"_s) == u"Newer keys needed"_s; }));
  ASSERT_TRUE(spinUntil([&] { return shown(u"missing-key-version-fetch-9"_s) != nullptr; }));
  EXPECT_EQ(waitShown<QPushButton>(u"missing-key-version-fetch-7"_s)->text(), u"Get the new key (version 7)"_s);
  EXPECT_FALSE(waitShown<QPushButton>(u"missing-key-version-fetch-7"_s)->isEnabled());
  EXPECT_FALSE(waitShown<QPushButton>(u"missing-key-version-fetch-9"_s)->isEnabled());
  choose(u"missing-key-version-source"_s, u"ipad42"_s);
  EXPECT_TRUE(waitShown<QPushButton>(u"missing-key-version-fetch-7"_s)->isEnabled());
  testsupport::saveScreenshot(window, u"missing-key-versions"_s);

  const struct {
    const char* what;
    std::variant<DekVersionFetchResult, std::exception_ptr> result;
    QString status;
    QString error;
  } cases[] = {
      {"no lane", DekVersionFetchNoLaneYet{u"ipad42"_s},
       u"No key from Kitchen iPad (…ipad42) for version 7 yet — ask them to grant access, then try again."_s, {}},
      {"not verified", DekVersionFetchApproverNotVerified{u"ipad42"_s}, {},
       u"This device has not OOB-verified Kitchen iPad (…ipad42) yet — verify it on Cloud Devices first."_s},
      {"offline", std::make_exception_ptr(std::runtime_error("offline")), {},
       u"Couldn't get the new key. Check your connection and try again."_s},
      {"received", DekVersionFetchSucceeded{}, u"Key received for version 7 — sync now to decode those records."_s, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    keys.fetches.push_back(c.result);
    click(u"missing-key-version-fetch-7"_s);
    ASSERT_TRUE(spinUntil([&] { return !missing->state().fetchingKeyVersion; }));
    EXPECT_EQ(missing->state().fetchStatusLine.value_or(QString()), c.status);
    EXPECT_EQ(missing->state().fetchErrorLine.value_or(QString()), c.error);
  }
  EXPECT_EQ(keys.fetched.back(), std::make_pair(u"ipad42"_s, std::int64_t{7}));
  // Only the fetched version leaves the published set.
  EXPECT_EQ(container->read(pullMissingKeyVersionsProvider), std::set<qint64>{9});
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"devDekVersionFetch"_s});
  ASSERT_TRUE(spinUntil([&] { return shown(u"missing-key-version-fetch-7"_s) == nullptr; }));
  testsupport::saveScreenshot(window, u"missing-key-version-received"_s);
}

TEST_F(DocumentKeyScreensTest, ThePromptsSayWhatWasRefusedAndContinueOnlyWithConsentToTheRefusedVersion) {
  std::vector<std::int64_t> consented;
  int opened = 0;
  const auto build = [&](const DocumentSyncEnableResult& result) {
    delete card.data();
    card = buildManifestContinuePrompt(
        result, [&](std::int64_t version) { consented.push_back(version); }, [&] { ++opened; }, &window);
    if (card) {
      card->resize(window.width(), 200);
      card->show();
    }
    return card.data();
  };
  EXPECT_EQ(build(DocumentSyncEnabled{}), nullptr);

  ASSERT_NE(build(DocumentSyncEnableUnanchored{5, u"Pixel 8 (…abc123)"_s, false}), nullptr);
  EXPECT_EQ(text(u"manifest-prompt-text"_s),
            u"Another device on your account made the latest change, and this device has not checked that device yet: "
            u"Pixel 8 (…abc123). If it is yours, verify it first — open Cloud Devices and verify it there."_s);
  EXPECT_EQ(shown(u"manifest-prompt-continue"_s), nullptr);
  click(u"manifest-prompt-verify"_s);
  EXPECT_EQ(opened, 1);

  ASSERT_NE(build(DocumentSyncEnableUnanchored{5, u"an unknown device"_s, true}), nullptr);
  EXPECT_TRUE(text(u"manifest-prompt-text"_s)
                  .endsWith(u"and verify it there. If you do not recognise it, you can continue without it."_s));
  EXPECT_EQ(waitShown<QPushButton>(u"manifest-prompt-continue"_s)->text(), u"I don't recognise this device"_s);
  testsupport::saveScreenshot(window, u"manifest-unanchored-prompt"_s);
  click(u"manifest-prompt-continue"_s);
  QPointer<QDialog> asked = topDialog(u"manifest-continue-confirm"_s);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(text(u"confirm-title"_s, asked), u"Continue without verifying this device?"_s);
  click(u"confirm-cancel"_s, asked);
  ASSERT_TRUE(spinUntil([&] { return asked == nullptr || !asked->isVisible(); }));
  EXPECT_TRUE(consented.empty());
  click(u"manifest-prompt-continue"_s);
  asked = topDialog(u"manifest-continue-confirm"_s);
  ASSERT_NE(asked, nullptr);
  click(u"confirm-accept"_s, asked);
  ASSERT_TRUE(spinUntil([&] { return !consented.empty(); }));
  EXPECT_EQ(consented, std::vector<std::int64_t>{5});

  ASSERT_NE(build(DocumentSyncEnableForged{8, std::nullopt}), nullptr);
  EXPECT_EQ(text(u"manifest-prompt-text"_s),
            u"The latest change to your account's document list failed its check. You can still make this change; it "
            u"will not build on the version that failed."_s);
  ASSERT_NE(build(DocumentSyncEnableForged{8, u"Kitchen iPad (…ipad42)"_s}), nullptr);
  EXPECT_EQ(text(u"manifest-prompt-text"_s),
            u"The latest change to your account's document list failed its check. It claims to come from Kitchen iPad "
            u"(…ipad42), a device you trust, but the signature is wrong. You can still make this change; it will not "
            u"build on the version that failed."_s);
  testsupport::saveScreenshot(window, u"manifest-forged-prompt"_s);
  click(u"manifest-prompt-continue"_s);
  asked = topDialog(u"manifest-continue-confirm"_s);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(text(u"confirm-title"_s, asked), u"Continue past a failed signature check?"_s);
  asked->reject();
  click(u"manifest-prompt-continue"_s);
  asked = topDialog(u"manifest-continue-confirm"_s);
  ASSERT_NE(asked, nullptr);
  click(u"confirm-accept"_s, asked);
  ASSERT_TRUE(spinUntil([&] { return consented.size() == 2; }));
  EXPECT_EQ(consented.back(), 8);
}

TEST_F(DocumentKeyScreensTest, TheSignerWordsNameAListedSignerAndOtherwiseThatDevice) {
  const auto words = [&](const QString& id) {
    QFuture<QString> resolved = resolveSignerWords(*container, id);
    EXPECT_TRUE(spinUntil([&] { return resolved.isFinished(); }));
    return resolved.result();
  };
  EXPECT_EQ(words(u"ipad42"_s), u"Kitchen iPad (…ipad42)"_s);
  EXPECT_EQ(words(u"old-device-999999"_s), u"that device"_s);  // left the ring
  EXPECT_TRUE(reporter->contexts.empty());
  ring->fails = true;
  refreshRingDevices(*container, kUser);
  EXPECT_EQ(words(u"ipad42"_s), u"that device"_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"devSyncSignerName"_s});
  container->set(testUser, std::optional<QString>());
  EXPECT_EQ(words(u"ipad42"_s), u"that device"_s);
}

class FloorRecoveryTest : public DocumentKeyScreensTest {
 protected:
  ManifestFloor stored() {
    const DocumentManifestFloorStore store(floorKeychain);
    QFuture<std::optional<ManifestFloor>> read = store.read(kUser);
    EXPECT_TRUE(spinUntil([&] { return read.isFinished(); }));
    return read.result().value_or(ManifestFloor{-1, {}, false, -1});
  }
  void storeFloor(const ManifestFloor& floor) {
    const DocumentManifestFloorStore store(floorKeychain);
    QFuture<void> written = store.restore(kUser, floor);
    ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
  }
  // Opens the dialog with a retry that answers from `retries`.
  QFuture<bool> open(std::optional<std::int64_t> candidate = 4) {
    QFuture<bool> answered = showManifestFloorRecoveryDialog(
        *container, &window, candidate, 6,
        [this] {
          ++retriesRun;
          retry = std::make_shared<QPromise<void>>();
          retry->start();
          return retry->future();
        },
        kUser);
    dialog = topDialog(u"manifest-floor-recovery-dialog"_s);
    return answered;
  }
  void typeWords(const QString& words) {
    QLineEdit* field = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (field = waitShown<QLineEdit>(u"floor-recovery-words"_s, dialog)) != nullptr; }));
    field->clear();
    QTest::keyClicks(field, words);
  }
  void verifyAndConfirm() {
    ASSERT_TRUE(spinUntil([&] { return shown(u"floor-recovery-device"_s, dialog) != nullptr; }));
    choose(u"floor-recovery-device"_s, u"ipad42"_s, dialog);
    typeWords(u"abandon ability"_s);
    click(u"floor-recovery-verify-button"_s, dialog);
    ASSERT_TRUE(spinUntil([&] { return shown(u"floor-recovery-floor"_s, dialog) != nullptr; }));
  }
  void resetWith(const QString& floor) {
    QLineEdit* field = waitShown<QLineEdit>(u"floor-recovery-floor"_s, dialog);
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, floor);
    click(u"floor-recovery-reset"_s, dialog);
  }
  ManifestFloorRecoveryDialog::Step step() {
    return static_cast<ManifestFloorRecoveryDialog*>(dialog.data())->state().step;
  }

  QPointer<QDialog> dialog;
  std::shared_ptr<QPromise<void>> retry;
  int retriesRun = 0;
};

// Words are completed and marked as typed; a mismatch keeps the verify step
// with its line; the floor takes digits only, and an empty or oversized
// number is refused without touching the floor; a recovered retry answers
// true through "Done".
TEST_F(FloorRecoveryTest, TheStepsRunFromVerifyToRecoveredWithEachRefusalInItsLine) {
  storeFloor(ManifestFloor{6, {ManifestEntry{kDoc, 2}}, false, 1});
  QFuture<bool> answered = open(std::nullopt);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !text(u"floor-recovery-verify-text"_s, dialog).isEmpty(); }));
  EXPECT_TRUE(text(u"floor-recovery-verify-text"_s, dialog)
                  .contains(u"Specifically: This device can't verify any document list the server is currently "
                            u"offering it. Read the 12 device words shown under \"This device\" on that device"_s));
  ASSERT_TRUE(spinUntil([&] { return shown(u"floor-recovery-device"_s, dialog) != nullptr; }));
  typeWords(u"abandon abil"_s);
  QStringList completed;
  QWidget* completedWords = waitShown<QWidget>(u"floor-recovery-completed-words"_s, dialog);
  ASSERT_NE(completedWords, nullptr);
  for (QLabel* word : completedWords->findChildren<QLabel*>(u"floor-recovery-word"_s)) {
    completed << word->text();
  }
  EXPECT_EQ(completed, (QStringList{u"abandon"_s, u"ability"_s}));
  EXPECT_FALSE(waitShown<QPushButton>(u"floor-recovery-verify-button"_s, dialog)->isEnabled());  // no device yet
  choose(u"floor-recovery-device"_s, u"ipad42"_s, dialog);
  EXPECT_TRUE(waitShown<QPushButton>(u"floor-recovery-verify-button"_s, dialog)->isEnabled());
  typeWords(u"abandon zzzz abi"_s);
  EXPECT_NE(waitShown<QWidget>(u"floor-recovery-off-list"_s, dialog), nullptr);
  EXPECT_FALSE(waitShown<QPushButton>(u"floor-recovery-verify-button"_s, dialog)->isEnabled());
  testsupport::saveScreenshot(*dialog, u"floor-recovery-verify"_s);

  keys.verifyAnswer.reset();
  typeWords(u"abandon abil"_s);
  click(u"floor-recovery-verify-button"_s, dialog);
  ASSERT_TRUE(spinUntil([&] { return !text(u"floor-recovery-error"_s, dialog).isEmpty(); }));
  EXPECT_EQ(text(u"floor-recovery-error"_s, dialog),
            u"Those words don't match that device's code. Do not proceed unless the codes are identical — try again."_s);
  EXPECT_EQ(keys.verifiedWords.back(), u"abandon ability"_s);
  EXPECT_EQ(step(), ManifestFloorRecoveryDialog::Step::verify);

  keys.verifyAnswer = QByteArray(32, 's');
  click(u"floor-recovery-verify-button"_s, dialog);
  ASSERT_TRUE(spinUntil([&] { return shown(u"floor-recovery-floor"_s, dialog) != nullptr; }));
  testsupport::saveScreenshot(*dialog, u"floor-recovery-confirm"_s);
  QTest::keyClicks(waitShown<QLineEdit>(u"floor-recovery-floor"_s, dialog), u"-1.5"_s);
  EXPECT_EQ(waitShown<QLineEdit>(u"floor-recovery-floor"_s, dialog)->text(), u"15"_s);
  for (const QString& refused : {QString(), u"99999999999999999999"_s}) {
    resetWith(refused);
    ASSERT_TRUE(spinUntil([&] { return !text(u"floor-recovery-error"_s, dialog).isEmpty(); }));
    EXPECT_EQ(text(u"floor-recovery-error"_s, dialog),
              u"Enter the documents floor shown on the device you just verified, as a whole number."_s);
    EXPECT_EQ(step(), ManifestFloorRecoveryDialog::Step::confirmReset);
  }
  EXPECT_EQ(retriesRun, 0);
  EXPECT_EQ(stored(), (ManifestFloor{6, {ManifestEntry{kDoc, 2}}, false, 1}));

  resetWith(u"0"_s);
  ASSERT_TRUE(spinUntil([&] { return retry != nullptr; }));
  EXPECT_EQ(step(), ManifestFloorRecoveryDialog::Step::retrying);
  EXPECT_EQ(stored(), (ManifestFloor{0, {}, true, 1}));
  testsupport::saveScreenshot(*dialog, u"floor-recovery-retrying"_s);
  retry->finish();
  ASSERT_TRUE(spinUntil([&] { return shown(u"floor-recovery-recovered-text"_s, dialog) != nullptr; }));
  EXPECT_EQ(waitShown<QPushButton>(u"floor-recovery-close"_s, dialog)->text(), u"Done"_s);
  testsupport::saveScreenshot(*dialog, u"floor-recovery-recovered"_s);
  click(u"floor-recovery-close"_s, dialog);
  ASSERT_TRUE(spinUntil([&] { return answered.isFinished(); }));
  EXPECT_TRUE(answered.result());
}

TEST_F(FloorRecoveryTest, AFailedRetryPutsThePriorFloorBackExactlyEvenAfterTheDialogClosed) {
  const ManifestFloor prior{6, {ManifestEntry{kDoc, 2}, ManifestEntry{u"doc-2"_s, 5}}, true, 3};
  storeFloor(prior);
  QFuture<bool> answered = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(spinUntil([&] {
    return text(u"floor-recovery-verify-text"_s, dialog)
        .contains(u"The newest list this device can verify is older than the one it already confirmed."_s);
  }));
  verifyAndConfirm();
  resetWith(u"12"_s);
  ASSERT_TRUE(spinUntil([&] { return retry != nullptr; }));
  retry->setException(std::make_exception_ptr(std::runtime_error("still alarmed")));
  retry->finish();
  ASSERT_TRUE(spinUntil([&] { return !text(u"floor-recovery-error"_s, dialog).isEmpty(); }));
  EXPECT_TRUE(text(u"floor-recovery-error"_s, dialog)
                  .startsWith(u"Still could not verify your document list after reset — this device's prior record has "
                              u"been restored, nothing was left reset."_s));
  EXPECT_EQ(step(), ManifestFloorRecoveryDialog::Step::confirmReset);
  EXPECT_EQ(stored(), prior);
  testsupport::saveScreenshot(*dialog, u"floor-recovery-retry-failed"_s);

  // Closed while the retry runs: it still fails back to the prior floor.
  retry.reset();
  resetWith(u"12"_s);
  ASSERT_TRUE(spinUntil([&] { return retry != nullptr; }));
  click(u"floor-recovery-close"_s, dialog);
  ASSERT_TRUE(spinUntil([&] { return answered.isFinished(); }));
  EXPECT_FALSE(answered.result());
  EXPECT_EQ(stored(), (ManifestFloor{12, {}, true, 3}));
  retry->setException(std::make_exception_ptr(std::runtime_error("still alarmed")));
  retry->finish();
  EXPECT_TRUE(spinUntil([&] { return stored() == prior; }));
  EXPECT_EQ(std::count(reporter->contexts.begin(), reporter->contexts.end(), u"manifestFloorRecovery"_s), 2);
}

// Without a prior floor the reset one stays and the line says so; a floor
// that cannot be read resets nothing and returns to the confirm step.
TEST_F(FloorRecoveryTest, NoPriorFloorOrAnUnreadableOneEndsInItsOwnLine) {
  (void)open(6);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(spinUntil([&] {
    return text(u"floor-recovery-verify-text"_s, dialog)
        .contains(u"The list the server is offering is missing something this device already confirmed."_s);
  }));
  verifyAndConfirm();
  resetWith(u"3"_s);
  ASSERT_TRUE(spinUntil([&] { return retry != nullptr; }));
  retry->setException(std::make_exception_ptr(std::runtime_error("still alarmed")));
  retry->finish();
  ASSERT_TRUE(spinUntil([&] { return !text(u"floor-recovery-error"_s, dialog).isEmpty(); }));
  EXPECT_EQ(text(u"floor-recovery-error"_s, dialog),
            u"Still could not verify your document list after reset, and this device's prior record could not be "
            u"restored — contact support before trying anything else on this device."_s);
  EXPECT_EQ(stored(), (ManifestFloor{3, {}, true, 0}));

  floorKeychain->readsFail = true;
  retry.reset();
  resetWith(u"4"_s);
  ASSERT_TRUE(spinUntil([&] {
    return text(u"floor-recovery-error"_s, dialog).startsWith(u"Couldn't read this device's record"_s);
  }));
  EXPECT_EQ(step(), ManifestFloorRecoveryDialog::Step::confirmReset);
  EXPECT_EQ(retry, nullptr);
  floorKeychain->readsFail = false;
  EXPECT_EQ(stored(), (ManifestFloor{3, {}, true, 0}));
  testsupport::saveScreenshot(*dialog, u"floor-recovery-unreadable"_s);

  click(u"floor-recovery-back"_s, dialog);
  ASSERT_TRUE(spinUntil([&] { return shown(u"floor-recovery-words"_s, dialog) != nullptr; }));
  EXPECT_TRUE(waitShown<QLineEdit>(u"floor-recovery-words"_s, dialog)->text().isEmpty());
  EXPECT_EQ(waitShown<QComboBox>(u"floor-recovery-device"_s, dialog)->currentIndex(), -1);
}

// Answers the save panel with `answer`.
class ScriptedTextPanel final : public TextFileSavePanel {
 public:
  std::optional<QString> pickSaveLocation(const QString& suggested) override {
    suggestedNames.push_back(suggested);
    return answer;
  }
  std::optional<QString> answer;
  std::vector<QString> suggestedNames;
};

const QString kCode = u"ABCDE-FGHJK-LMNPQ-RSTVW-XYZ23-45679"_s;

TEST_F(DocumentKeyScreensTest, TheRecoveryCodeOfferClosesOnlyThroughItsButtonsAndSkipsAfterAConfirmation) {
  QFuture<void> closed = showRecoveryCodeOffer(&window, kCode, {});
  QPointer<QDialog> offer = topDialog(u"recovery-code-offer-dialog"_s);
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->isModal());
  EXPECT_EQ(text(u"recovery-code-title"_s, offer), u"Save your recovery code"_s);
  EXPECT_EQ(text(u"recovery-code-code"_s, offer), kCode);
  EXPECT_TRUE(waitShown<QLabel>(u"recovery-code-code"_s, offer)->textInteractionFlags() & Qt::TextSelectableByMouse);
  testsupport::saveScreenshot(*offer, u"recovery-code-offer"_s);
  QTest::keyClick(offer, Qt::Key_Escape);
  offer->close();
  ASSERT_TRUE(testsupport::passPostedEvents());
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->isVisible());

  click(u"recovery-code-skip"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return shown(u"recovery-code-skip-text"_s, offer) != nullptr; }));
  EXPECT_EQ(text(u"recovery-code-title"_s, offer), u"Skip saving your recovery code?"_s);
  testsupport::saveScreenshot(*offer, u"recovery-code-skip-confirm"_s);
  click(u"recovery-code-go-back"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return text(u"recovery-code-code"_s, offer) == kCode; }));
  click(u"recovery-code-skip"_s, offer);
  click(u"recovery-code-skip-anyway"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));

  closed = showRecoveryCodeOffer(&window, kCode, {});
  offer = topDialog(u"recovery-code-offer-dialog"_s);
  ASSERT_NE(offer, nullptr);
  click(u"recovery-code-done"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
}

// A cancelled panel changes nothing; a saved file holds the code and its
// advice byte for byte, readable by its owner only; a failed save keeps the
// dialog open with its line and the code, and reports without the code.
TEST_F(DocumentKeyScreensTest, SavingTheRecoveryCodeWritesAnOwnerOnlyFileOrSaysItCouldNot) {
  QTemporaryDir dir;
  auto panel = std::make_shared<ScriptedTextPanel>();
  QFuture<void> closed = showRecoveryCodeOffer(&window, kCode, {panel, nullptr, reporter});
  QPointer<QDialog> offer = topDialog(u"recovery-code-offer-dialog"_s);
  ASSERT_NE(offer, nullptr);
  auto* dialog = static_cast<RecoveryCodeOfferDialog*>(offer.data());

  click(u"recovery-code-save"_s, offer);
  EXPECT_EQ(panel->suggestedNames, std::vector<QString>{u"pennyvane-recovery-code.txt"_s});
  EXPECT_FALSE(dialog->state().saving);
  EXPECT_FALSE(dialog->state().savedLine || dialog->state().saveErrorLine);

  panel->answer = dir.filePath(u"missing-folder/code.txt"_s);
  click(u"recovery-code-save"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return dialog->state().saveErrorLine.has_value(); }));
  ASSERT_TRUE(spinUntil([&] { return !text(u"recovery-code-save-error"_s, offer).isEmpty(); }));
  EXPECT_EQ(text(u"recovery-code-save-error"_s, offer),
            u"Couldn't save the file there. Choose another place, or copy the code instead."_s);
  EXPECT_TRUE(offer->isVisible());
  EXPECT_EQ(text(u"recovery-code-code"_s, offer), kCode);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"recoveryCodeSaveToFile"_s});
  ASSERT_EQ(reporter->messages.size(), 1u);
  EXPECT_FALSE(reporter->messages.front().contains(u"ABCDE"_s));
  testsupport::saveScreenshot(*offer, u"recovery-code-save-failed"_s);

  const QString path = dir.filePath(u"pennyvane-recovery-code.txt"_s);
  panel->answer = path;
  click(u"recovery-code-save"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return dialog->state().savedLine.has_value(); }));
  EXPECT_FALSE(dialog->state().saveErrorLine);
  ASSERT_TRUE(spinUntil([&] { return text(u"recovery-code-saved"_s, offer) == u"Saved."_s; }));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(),
            (kCode + u"\n\nStore this file somewhere safe, AWAY from this machine and the data it protects — a "
                     u"password manager, a printed copy kept elsewhere, or a separate encrypted drive. Anyone who has "
                     u"this code can recover your account.\n"_s)
                .toUtf8());
  EXPECT_EQ(saved.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  testsupport::saveScreenshot(*offer, u"recovery-code-saved"_s);
  click(u"recovery-code-done"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
}

// The page's own seams bring up these screens.
TEST_F(DocumentKeyScreensTest, TheCloudPageSeamsMakeTheseScreens) {
  const CloudPageSeams seams = container->read(cloudPageSeamsProvider);
  QWidget* made = seams.buildDocumentAccessSection(*container, kDoc, u"Household.pvdb"_s, &window);
  EXPECT_NE(dynamic_cast<DocumentAccessSection*>(made), nullptr);
  delete made;
  made = seams.buildMissingKeyVersionSection(*container, kDoc, kUser, &window);
  EXPECT_NE(dynamic_cast<MissingKeyVersionSection*>(made), nullptr);
  delete made;
  made = seams.buildManifestContinuePrompt(DocumentSyncEnableForged{2, std::nullopt}, [](std::int64_t) {}, &window);
  EXPECT_NE(dynamic_cast<ForgedContinuePrompt*>(made), nullptr);
  delete made;
  QFuture<void> closed = seams.showRecoveryCodeOffer(&window, kCode);
  QPointer<QDialog> offer = topDialog(u"recovery-code-offer-dialog"_s);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(text(u"recovery-code-code"_s, offer), kCode);
  click(u"recovery-code-done"_s, offer);
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
}

}  // namespace
}  // namespace pv
