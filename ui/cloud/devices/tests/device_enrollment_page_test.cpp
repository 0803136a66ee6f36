#include "ui/cloud/devices/device_enrollment_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/platform/host_channels.h"
#include "app/platform/method_channel.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/qr_reading.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/testing/context_reporter.h"
#include "core/crypto/sodium_library.h"
#include "core/date_format.h"
#include "core/outside_errors.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/devices/this_device_card.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ContextReporter;
using testsupport::spinUntil;

const QString kUser = u"u1"_s;

// Records each report's context.
template <class T>
QFuture<T> unasked() {
  throw std::logic_error("not asked of the devices page");
}

// The account's ring in memory: lists, reads, creates and renames; the
// reads fail while `fetchFails`, and renames hang while `renameHangs`.
class MemoryRing final : public EnrollmentRingTransport {
 public:
  mutable std::vector<DeviceEnrollmentRecord> devices;
  bool fetchFails = false;
  bool fetchHangs = false;
  bool renameHangs = false;
  mutable std::vector<std::pair<QString, QString>> renames;
  mutable std::vector<std::shared_ptr<QPromise<void>>> hanging;
  mutable std::vector<std::shared_ptr<QPromise<std::optional<DeviceEnrollmentRecord>>>> waitingReads;

  DeviceEnrollmentRecord* find(const QString& id) const {
    for (DeviceEnrollmentRecord& device : devices) {
      if (device.deviceId == id) return &device;
    }
    return nullptr;
  }
  QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString&) const override {
    return QtFuture::makeReadyFuture(devices);
  }
  QFuture<RingDeviceList> listDevicesReporting(const QString&) const override { return unasked<RingDeviceList>(); }
  QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString& id, const QString&) const override {
    if (fetchHangs) {
      auto promise = std::make_shared<QPromise<std::optional<DeviceEnrollmentRecord>>>();
      promise->start();
      waitingReads.push_back(promise);
      return promise->future();
    }
    if (fetchFails) {
      return QtFuture::makeExceptionalFuture<std::optional<DeviceEnrollmentRecord>>(
          std::make_exception_ptr(std::runtime_error("ring down")));
    }
    const DeviceEnrollmentRecord* found = find(id);
    return QtFuture::makeReadyFuture(found != nullptr ? std::optional(*found) : std::nullopt);
  }
  QFuture<RingDeviceFetch> fetchDeviceReporting(const QString&, const QString&) const override {
    return unasked<RingDeviceFetch>();
  }
  QFuture<void> createPendingDevice(const PendingDevice& device, const QString&) const override {
    DeviceEnrollmentRecord record;
    record.deviceId = device.deviceId;
    record.boxPublicKey = device.boxPublicKey;
    record.signPublicKey = device.signPublicKey;
    record.model = device.model;
    record.os = device.os;
    record.enrolledAt = device.enrolledAt;
    record.status = u"pending"_s;
    devices.push_back(record);
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> activateDevice(std::int64_t, const QString&, const QString&) const override { return unasked<void>(); }
  QFuture<void> revokeDevice(const QString&, const QString&) const override { return unasked<void>(); }
  QFuture<void> renameDevice(const QString& id, const QString& name, const QString&) const override {
    renames.emplace_back(id, name);
    if (renameHangs) {
      auto promise = std::make_shared<QPromise<void>>();
      promise->start();
      hanging.push_back(promise);
      return promise->future();
    }
    if (DeviceEnrollmentRecord* found = find(id)) found->name = name;
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> backfillAppKind(const QString&, const QString&) const override { return QtFuture::makeReadyFuture(); }
  QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch&, const QString&) const override {
    return unasked<GenesisRootBatchResult>();
  }
  QFuture<void> writeApprovalKeys(const ApprovalKeys&, const QString&) const override { return unasked<void>(); }
  QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation&, const QString&) const override {
    return unasked<void>();
  }
  QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(const QString&, std::int64_t,
                                                                              const QString&) const override {
    return unasked<std::optional<WrappedAnchorKeyWire>>();
  }
  QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(const QString&, std::int64_t,
                                                                                const QString&) const override {
    return unasked<std::optional<WrappedCabinetKeyWire>>();
  }
};

// Serves `newest` as the newest escrow public key; nothing else is asked.
class ServedEscrow final : public AccountEscrowTransport {
 public:
  std::optional<AccountEscrowPublicKeyWire> newest;

  QFuture<void> createRecoveryWrappedPrivkey(const KeyEscrowBlob&, std::int64_t, const QString&) const override {
    return unasked<void>();
  }
  QFuture<void> createRecoveryWrappedAnchor(const KeyEscrowBlob&, std::int64_t, const QString&) const override {
    return unasked<void>();
  }
  QFuture<void> createRecoveryWrappedCabinet(const KeyEscrowBlob&, std::int64_t, const QString&) const override {
    return unasked<void>();
  }
  QFuture<void> createRecoveryWrappedBlobs(const KeyEscrowBlob&, const KeyEscrowBlob&, const KeyEscrowBlob&,
                                           std::int64_t, const QString&) const override {
    return unasked<void>();
  }
  QFuture<QList<AccountPrivkeyRecoveryWire>> fetchRecoveryWrappedPrivkeysNewestFirst(const QString&) const override {
    return unasked<QList<AccountPrivkeyRecoveryWire>>();
  }
  QFuture<QList<AccountAnchorRecoveryWire>> fetchRecoveryWrappedAnchorsNewestFirst(const QString&) const override {
    return unasked<QList<AccountAnchorRecoveryWire>>();
  }
  QFuture<QList<AccountCabinetRecoveryWire>> fetchRecoveryWrappedCabinetsNewestFirst(const QString&) const override {
    return unasked<QList<AccountCabinetRecoveryWire>>();
  }
  QFuture<bool> markRecoveryWrappedPrivkeyUsedIfNotAlready(std::int64_t, const QString&) const override {
    return unasked<bool>();
  }
  QFuture<bool> markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(std::int64_t, std::int64_t,
                                                                    const QString&) const override {
    return unasked<bool>();
  }
  QFuture<bool> markRecoveryWrappedPrivkeyAnchorAndCabinetUsedIfNotAlready(std::int64_t, std::int64_t, std::int64_t,
                                                                           const QString&) const override {
    return unasked<bool>();
  }
  QFuture<std::optional<WrappedAccountPrivkeyWire>> fetchWrappedAccountPrivkeyAtVersion(std::int64_t, const QString&,
                                                                                        const QString&) const override {
    return unasked<std::optional<WrappedAccountPrivkeyWire>>();
  }
  QFuture<std::optional<AccountDekEscrowWire>> fetchDekEscrowAtVersion(std::int64_t, const QString&,
                                                                      const QString&) const override {
    return unasked<std::optional<AccountDekEscrowWire>>();
  }
  QFuture<std::optional<AccountEscrowPublicKeyWire>> probeNewestEscrowPublicKey(const QString&) const override {
    return QtFuture::makeReadyFuture(newest);
  }
  QFuture<std::optional<AccountEscrowPublicKeyWire>> fetchEscrowPublicKeyAtVersion(std::int64_t,
                                                                                  const QString&) const override {
    return QtFuture::makeReadyFuture(newest);
  }
};

// While set, the host cannot list the keychain.
bool keychainListingFails = false;

std::pair<std::unique_ptr<MethodChannel>, std::unique_ptr<MethodChannel>> listingChannel(
    std::shared_ptr<MemorySecretStore> secrets) {
  auto pair = MethodChannel::makePair(QString::fromLatin1(kKeychainKeysChannel));
  pair.first->setMethodCallHandler([secrets](const QString& method, const QVariant&) {
    if (method != u"listAccounts"_s) return replyNotImplemented();
    if (keychainListingFails) return replyError(u"keychain-locked"_s);
    return replyValue(QVariant(secrets->names().result()));
  });
  return pair;
}

HostChannels channelsOf(MethodChannel& channel) {
  HostChannels channels;
  channels.add(channel);
  return channels;
}

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

class DeviceEnrollmentPageTest : public ::testing::Test {
 protected:
  DeviceEnrollmentPageTest() {
    window.resize(900, 1100);
    window.show();
  }
  ~DeviceEnrollmentPageTest() override {
    delete page;
    keychainListingFails = false;
  }

  void SetUp() override {
    std::vector<Override> all = world.overrides();
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, kv));
    all.push_back(Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                                   u"sodium"_s, [sodium = sodium](Ref&) {
                                                     return std::optional(QtFuture::makeReadyFuture(sodium));
                                                   })));
    all.push_back(constant<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, ring));
    all.push_back(constant<std::shared_ptr<const AccountEscrowTransport>>(accountEscrowTransportProvider, escrow));
    all.push_back(keychainEnrollmentDeviceIdsOverride());
    all.push_back(constant<DeviceModelReader>(deviceModelReaderProvider,
                                              [] { return std::optional<QString>(u"ThinkPad X1"_s); }));
    all.push_back(constant<std::shared_ptr<Clock>>(cloudDevicesClockProvider, clock));
    all.push_back(constant<HostChannels>(hostChannelsProvider, channels));
    container = std::make_unique<StateContainer>(std::move(all));
  }

  void signIn() {
    AuthSession session;
    session.uid = kUser;
    session.email = u"ada@example.com"_s;
    world.auth->set(session);
  }
  void open() {
    page = new DeviceEnrollmentPage(*container, &window);
    page->resize(window.size());
    page->show();
  }
  QString deviceId() {
    EXPECT_TRUE(spinUntil([&] { return container->read(enrollmentDeviceIdProvider).hasData(); }));
    return container->read(enrollmentDeviceIdProvider).value();
  }
  QString words() {
    StateSubscription kept = container->listen(myFingerprintProvider, kUser, [](const auto*, const auto&) {});
    EXPECT_TRUE(spinUntil([&] { return container->read(myFingerprintProvider, kUser).hasData(); }));
    return container->read(myFingerprintProvider, kUser).value();
  }
  DeviceEnrollmentRecord own(const QString& status) {
    DeviceEnrollmentRecord record;
    record.deviceId = deviceId();
    record.model = u"ThinkPad X1"_s;
    record.os = u"Linux"_s;
    record.status = status;
    record.enrolledAt = 1'700'000'000'000;
    return record;
  }
  // The held account key of version 1; its cloud-escrow code.
  QString holdAccountKey() {
    KeyPair pair = sodium->boxKeyPair();
    const AccountKeyStore store(kv, sodium);
    QFuture<bool> written = store.write(1, kUser, pair.publicKey, pair.secretKey);
    EXPECT_TRUE(spinUntil([&] { return written.isFinished(); }));
    heldPublicKey = pair.publicKey;
    QFuture<std::shared_ptr<const DeviceEnrollmentService>> service =
        settledValueOf(*container, deviceEnrollmentServiceProvider);
    EXPECT_TRUE(spinUntil([&] { return service.isFinished(); }));
    return service.result()->accountEscrowFingerprint(pair.publicKey, 1);
  }

  ThisDeviceCard* card() {
    return page == nullptr ? nullptr : page->findChild<ThisDeviceCard*>(u"this-device-card"_s);
  }
  bool cardIn(ThisDeviceCardState state) {
    return spinUntil([&] {
      return card() != nullptr && card()->state() == state && !card()->busy() &&
             shown(u"this-device-body-"_s + QString::fromLatin1(toText(state))) != nullptr;
    });
  }
  template <class T = QWidget>
  T* shown(const QString& name, QWidget* in = nullptr) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* root = in != nullptr ? in : static_cast<QWidget*>(page.data());
    if (root == nullptr) return nullptr;
    for (T* found : root->findChildren<T*>(name)) {
      if (found->isVisibleTo(root)) return found;
    }
    return nullptr;
  }
  QString text(const QString& name) {
    auto* label = shown<QLabel>(name);
    return label != nullptr ? label->text() : QString();
  }
  void click(const QString& name) {
    auto* button = shown<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The visible top-level dialog of that name.
  template <class T = QDialog>
  T* dialog(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == name && top->isVisible()) return dynamic_cast<T*>(top);
    }
    return nullptr;
  }
  // What the drawn QR code reads as.
  QStringList qrTexts() {
    auto* block = shown<QrCodeBlock>(u"device-qr-block"_s);
    if (block == nullptr) return {};
    EXPECT_EQ(block->code()->size(), QSize(kDeviceQrSize, kDeviceQrSize));
    return readCodes(block->code()->grab().toImage());
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::SignInWorld world;
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  // The host's keychain listing, which the wipe reads.
  std::pair<std::unique_ptr<MethodChannel>, std::unique_ptr<MethodChannel>> keychainKeys = listingChannel(secrets);
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      secrets, channelsOf(*keychainKeys.second), std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<MemoryRing> ring = std::make_shared<MemoryRing>();
  std::shared_ptr<ServedEscrow> escrow = std::make_shared<ServedEscrow>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  HostChannels channels;
  QByteArray heldPublicKey;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  QPointer<DeviceEnrollmentPage> page;
};

TEST(ThisDeviceCardRules, TheCardStateFollowsTheFieldsAndTheHeldKey) {
  using S = ThisDeviceCardState;
  using C = ClaimStatus;
  using H = HeldKeyRead;
  const struct {
    ThisDeviceCardFields fields;
    H held;
    S state;
  } cases[] = {
      {{true, false, false, C::notApproved}, H::held, S::loading},
      {{true, false, true, C::claimed}, H::held, S::loading},
      {{false, false, false, C::notApproved}, H::none, S::notSetUp},
      {{false, true, false, C::notApproved}, H::none, S::statusFailed},
      {{false, false, false, C::claimed}, H::held, S::notSetUp},
      {{false, false, true, C::notApproved}, H::held, S::waiting},
      {{false, false, true, C::removed}, H::held, S::removed},
      {{false, false, true, C::unknown}, H::held, S::unknown},
      {{false, false, true, C::claimed}, H::held, S::setUp},
      {{false, false, true, C::claimed}, H::none, S::finish},
      {{false, false, true, C::claimed}, H::failed, S::finish},
      {{false, false, true, C::claimed}, H::loading, S::loading},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(thisDeviceCardStateFor(each.fields, each.held), each.state) << toText(each.state);
  }
  DeviceEnrollmentRecord record;
  const struct {
    std::optional<QString> status;
    C claim;
  } statuses[] = {{std::nullopt, C::notApproved}, {u"pending"_s, C::notApproved}, {u"active"_s, C::claimed},
                  {u"revoked"_s, C::removed},     {u"unknown"_s, C::unknown},      {u"Active"_s, C::unknown}};
  for (const auto& each : statuses) {
    std::optional<DeviceEnrollmentRecord> read;
    if (each.status) {
      record.status = *each.status;
      read = record;
    }
    EXPECT_EQ(claimStatusFor(read), each.claim) << each.status.value_or(u"none"_s).toStdString();
  }
}

TEST(ThisDeviceCardRules, TheEscrowViewRaisesTheAlarmsByCodeAndSlot) {
  const QString held = u"held words"_s;
  const QString other = u"other words"_s;
  using V = ThisDeviceEscrowView;
  const struct {
    const char* name;
    std::optional<QString> held;
    bool loaded;
    std::optional<std::int64_t> heldVersion;
    bool slot;
    std::optional<QString> served;
    std::optional<std::int64_t> servedVersion;
    V view;
  } cases[] = {
      {"not loaded", held, false, 1, true, held, 1, V{}},
      {"no held key: the cloud's code", std::nullopt, true, std::nullopt, true, other, 2, V{other, false, false, false, {}}},
      {"no held key, nothing served", std::nullopt, true, std::nullopt, false, std::nullopt, std::nullopt, V{}},
      {"same code", held, true, 1, true, held, 1, V{held, true, false, false, held}},
      {"nothing served", held, true, 1, true, std::nullopt, std::nullopt, V{held, true, false, false, held}},
      {"another code, same version", held, true, 1, true, other, 1, V{std::nullopt, true, true, false, held}},
      {"another code, another version", held, true, 1, true, other, 2, V{std::nullopt, true, true, true, held}},
      {"same code in another slot", held, true, 1, false, held, 1, V{std::nullopt, true, true, true, held}},
      {"another code, unknown version", held, true, std::nullopt, true, other, 2, V{std::nullopt, true, true, false, held}},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(thisDeviceEscrowView(each.held, each.loaded, each.heldVersion, each.slot, each.served,
                                   each.servedVersion),
              each.view)
        << each.name;
  }
  EXPECT_EQ(escrowVersionAlarmHeadline(u"ThinkPad"_s),
            u"Your sync setup was changed by a device your ThinkPad doesn't trust."_s);
  EXPECT_EQ(escrowVersionAlarmBody(u"ThinkPad"_s),
            u"Your ThinkPad ignored the change and keeps the setup it had. If you didn't do this, someone may have "
            u"your password — change it."_s);
}

TEST(ThisDeviceCardRules, TheQrTextIsTheFingerprintUnlessASetUpDeviceKnowsItsId) {
  const QString words = u"abandon ability able about above absent absorb abstract absurd abuse access accident"_s;
  EXPECT_EQ(thisDeviceQrData(false, u"dev1"_s, u"e s c"_s, DocumentsFloorDisplayState(DocumentsFloorRecorded{4}),
                             words),
            u"pennyvane-fp-v1:"_s + words);
  EXPECT_EQ(thisDeviceQrData(true, std::nullopt, u"e"_s, std::nullopt, words), u"pennyvane-fp-v1:"_s + words);
  const QString encodedWords = QString::fromLatin1(QUrl::toPercentEncoding(words));
  EXPECT_EQ(thisDeviceQrData(true, u"dev1"_s, std::nullopt, DocumentsFloorDisplayState(DocumentsFloorNoneYet{}), words),
            u"pennyvane-enroll-v1:dev1:"_s + encodedWords + u"::"_s);
  EXPECT_EQ(thisDeviceQrData(true, u"dev1"_s, u"x y"_s, DocumentsFloorDisplayState(DocumentsFloorRecorded{7}), words),
            u"pennyvane-enroll-v1:dev1:"_s + encodedWords + u":x%20y:7"_s);
}

TEST(ThisDeviceCardRules, TheErrorTextNamesAnUnfinishedWipeAndOtherwiseTheFault) {
  const auto wrapped = [] {
    try {
      try {
        throw SyncIdentityWipeIncompleteException(u"user_requested"_s);
      } catch (...) {
        std::throw_with_nested(std::runtime_error("value failed"));
      }
    } catch (...) {
      return std::current_exception();
    }
  };
  const QString wipe =
      u"This computer didn't finish resetting its cloud setup, so sync can't run here. Reset this computer's cloud "
      u"setup again to fix it."_s;
  EXPECT_EQ(thisDeviceCardErrorFor(std::make_exception_ptr(SyncIdentityWipeIncompleteException(u"x"_s))), wipe);
  EXPECT_EQ(thisDeviceCardErrorFor(wrapped()), wipe);
  EXPECT_EQ(thisDeviceCardErrorFor(std::make_exception_ptr(TimeoutException("slow"))),
            u"That took too long. Check your connection and try again."_s);
  EXPECT_EQ(thisDeviceCardErrorFor(std::make_exception_ptr(std::runtime_error("boom"))),
            u"Something went wrong. Please try again."_s);
}

TEST(ThisDeviceCardRules, TheRemovalLabelNamesTheDeviceWithItsShortId) {
  const auto record = [](const char* model, const char* os, std::optional<QString> name) {
    DeviceEnrollmentRecord r;
    r.deviceId = u"device-0123456789"_s;
    r.model = QString::fromLatin1(model);
    r.os = QString::fromLatin1(os);
    r.name = std::move(name);
    return r;
  };
  EXPECT_EQ(removalDeviceLabel(record("ThinkPad", "Linux", u"  Study  PC "_s)), u"Study PC (…456789)"_s);
  EXPECT_EQ(removalDeviceLabel(record("ThinkPad", "Linux", std::nullopt)), u"ThinkPad (Linux) (…456789)"_s);
  EXPECT_EQ(removalDeviceLabel(record("", "", u"Phone\u200E"_s)), u"Phone (…456789)"_s);
  EXPECT_EQ(removalDeviceLabel(record("", "", u"  "_s)), u"A device (…456789)"_s);
}

TEST(DeviceBlocks, NumberedWordsKeepOnlyTheWordsInOrder) {
  NumberedWords words(u"  apple   pear "_s);
  ASSERT_EQ(words.items(), (QStringList{u"apple"_s, u"pear"_s}));
  const QList<QLabel*> items = words.findChildren<QLabel*>(u"numbered-word"_s);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->property("position").toInt(), 1);
  EXPECT_EQ(items[1]->property("position").toInt(), 2);
  EXPECT_EQ(items[1]->property("word").toString(), u"pear"_s);
  EXPECT_EQ(words.accessibleName(), u"  apple   pear "_s);
}

TEST(DeviceBlocks, TheErrorLineReportsEachErrorObjectOnce) {
  auto reporter = std::make_shared<ContextReporter>();
  auto reported = std::make_shared<ReportedErrors>(reporter);
  const std::exception_ptr first = std::make_exception_ptr(std::runtime_error("same"));
  AsyncErrorText line(reported, first, QString(), u"thisDeviceFingerprint"_s);
  EXPECT_EQ(line.text(), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"thisDeviceFingerprint"_s});
  line.setError(first, QString());
  AsyncErrorText rebuilt(reported, first, QString(), u"thisDeviceFingerprint"_s);
  EXPECT_EQ(reporter->contexts.size(), 1u) << "the very same object";
  line.setError(std::make_exception_ptr(std::runtime_error("same")), QString());
  EXPECT_EQ(reporter->contexts.size(), 2u) << "an equal but other object";
}

TEST_F(DeviceEnrollmentPageTest, SignedOutThePageShowsTheBannerAndNoTabs) {
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"device-enrollment-sign-in-banner"_s) != nullptr; }));
  EXPECT_EQ(page->tabs(), nullptr);
  EXPECT_EQ(text(u"device-enrollment-title"_s), u"Cloud Devices"_s);
  EXPECT_EQ(text(u"device-enrollment-sign-in-text"_s), u"Sign in to enroll or approve devices for cloud sync."_s);
  testsupport::saveScreenshot(window, u"cloud-devices-signed-out"_s);
  signIn();
  ASSERT_TRUE(spinUntil([&] { return page->tabs() != nullptr; }));
  EXPECT_EQ(shown(u"device-enrollment-sign-in-banner"_s), nullptr);
  ASSERT_EQ(page->tabs()->count(), 4);
  EXPECT_EQ(page->tabs()->tabText(0), u"This device"_s);
  EXPECT_EQ(page->tabs()->tabText(3), u"Recovery"_s);
}

TEST_F(DeviceEnrollmentPageTest, ANewComputerBecomesDiscoverableAndWaitsWithItsNumberedWordsAndQrCode) {
  signIn();
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::notSetUp));
  EXPECT_EQ(text(u"this-device-short-id"_s), u"(…"_s + deviceId().right(6) + u")"_s);
  EXPECT_TRUE(text(u"this-device-then"_s).endsWith(u"▸ Approve ThinkPad X1 (…"_s + deviceId().right(6) + u")."_s));
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-not-set-up"_s);
  click(u"this-device-enroll"_s);
  ASSERT_TRUE(cardIn(ThisDeviceCardState::waiting));
  ASSERT_EQ(ring->devices.size(), 1u);
  EXPECT_EQ(ring->devices[0].os, u"Linux"_s);
  EXPECT_EQ(ring->devices[0].model, u"ThinkPad X1"_s);
  ASSERT_TRUE(spinUntil([&] { return shown<NumberedWords>(u"this-device-numbered-words"_s) != nullptr; }));
  const QString twelve = words();
  EXPECT_EQ(shown<NumberedWords>(u"this-device-numbered-words"_s)->items(), splitDeviceWords(twelve));
  EXPECT_EQ(splitDeviceWords(twelve).size(), 12);
  EXPECT_EQ(qrTexts(), QStringList{u"pennyvane-fp-v1:"_s + twelve});
  EXPECT_EQ(shown(u"this-device-escrow-code"_s), nullptr) << "nothing held, nothing served";
  EXPECT_EQ(page->tabs()->tabText(2), u"Approvals"_s) << "this device's own record is not counted";
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-waiting"_s);
}

TEST_F(DeviceEnrollmentPageTest, AWaitingComputerShowsTheServedCodeAsTheCloudsAndFindsItsApproval) {
  signIn();
  ring->devices.push_back(own(u"pending"_s));
  AccountEscrowPublicKeyWire served;
  served.escrowPublicKey = sodium->boxKeyPair().publicKey;
  served.accountKeyVersion = 1;
  served.idVersion = 1;
  escrow->newest = served;
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::waiting));
  ASSERT_TRUE(spinUntil([&] { return shown(u"this-device-escrow-code"_s) != nullptr; }));
  EXPECT_EQ(text(u"this-device-escrow-hint"_s),
            u"Check this matches the code on your other device. It comes from the cloud and is not verified until "
            u"it does."_s);
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-waiting-served-code"_s);
  ring->devices[0].status = u"active"_s;
  click(u"this-device-check-approval"_s);
  ASSERT_TRUE(cardIn(ThisDeviceCardState::finish));
  EXPECT_EQ(text(u"this-device-title"_s), u"Finish setting up this computer"_s);
  EXPECT_EQ(shown(u"this-device-short-id"_s), nullptr);
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-finish"_s);

  // What the card watches is read again: the claim keeps what was typed.
  ASSERT_TRUE(spinUntil([&] { return shown<QLineEdit>(u"claim-documents-floor"_s) != nullptr; }));
  QPointer<QLineEdit> floor = shown<QLineEdit>(u"claim-documents-floor"_s);
  floor->setText(u"12"_s);
  refreshAccountEscrowFingerprint(*container);
  refreshMyFingerprint(*container);
  ASSERT_TRUE(spinUntil([&] {
    return container->read(accountEscrowFingerprintProvider, kUser).hasData() &&
           container->read(myFingerprintProvider, kUser).hasData();
  }));
  ASSERT_TRUE(cardIn(ThisDeviceCardState::finish));
  EXPECT_EQ(shown<QLineEdit>(u"claim-documents-floor"_s), floor.data());
  EXPECT_EQ(floor->text(), u"12"_s);
}

TEST_F(DeviceEnrollmentPageTest, ASetUpComputerShowsItsCodesAndItsEnrolmentQrCode) {
  signIn();
  ring->devices.push_back(own(u"active"_s));
  const QString code = holdAccountKey();
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::setUp));
  EXPECT_EQ(text(u"this-device-set-up"_s), u"Set up. This computer can sync and approve other devices."_s);
  EXPECT_EQ(shown(u"this-device-codes-body"_s), nullptr) << "collapsed at first";
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-set-up"_s);
  click(u"this-device-codes"_s);
  ASSERT_TRUE(spinUntil([&] { return shown(u"device-qr-block"_s) != nullptr; }));
  const QString twelve = words();
  EXPECT_EQ(qrTexts(), QStringList{thisDeviceQrData(true, deviceId(), code, std::nullopt, twelve)});
  EXPECT_TRUE(qrTexts().value(0).endsWith(u"::"_s) == false);
  auto* escrowCode = shown(u"this-device-escrow-code"_s);
  ASSERT_NE(escrowCode, nullptr);
  EXPECT_EQ(escrowCode->findChild<QLabel*>(u"code-block-text"_s)->text(), code);
  EXPECT_EQ(text(u"public-code-note"_s), QString::fromUtf16(kPublicCodeNoteText));
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-codes"_s);

  // The key goes: the card is told it anew and finishes.
  (void)secrets->remove(u"pv_sync.account_secret_key."_s + kUser);
  refreshHeldAccountKey(*container);
  EXPECT_TRUE(cardIn(ThisDeviceCardState::finish));
}

TEST_F(DeviceEnrollmentPageTest, AServedKeyInAnotherSlotRaisesTheVersionAlarmAndHidesTheCode) {
  signIn();
  ring->devices.push_back(own(u"active"_s));
  holdAccountKey();
  AccountEscrowPublicKeyWire served;
  served.escrowPublicKey = heldPublicKey;
  served.accountKeyVersion = 1;
  served.idVersion = 3;
  escrow->newest = served;
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::setUp));
  ASSERT_TRUE(spinUntil([&] { return shown(u"this-device-escrow-alarm"_s) != nullptr; }));
  EXPECT_TRUE(text(u"escrow-alarm-headline"_s).endsWith(escrowVersionAlarmHeadline(u"ThinkPad X1"_s)));
  EXPECT_EQ(text(u"escrow-alarm-body"_s), escrowVersionAlarmBody(u"ThinkPad X1"_s));
  click(u"this-device-codes"_s);
  ASSERT_TRUE(spinUntil([&] { return shown(u"this-device-codes-body"_s) != nullptr; }));
  EXPECT_EQ(shown(u"this-device-escrow-code"_s), nullptr);
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-version-alarm"_s);
}

TEST_F(DeviceEnrollmentPageTest, AFailedStatusLoadShowsTheErrorLineWithARetryNotNotSetUp) {
  signIn();
  ring->fetchFails = true;
  ring->devices.push_back(own(u"pending"_s));
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::statusFailed));
  EXPECT_EQ(text(u"this-device-status-error"_s), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(shown(u"this-device-enroll"_s), nullptr);
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-status-failed"_s);
  ring->fetchFails = false;
  click(u"this-device-status-retry"_s);
  EXPECT_TRUE(cardIn(ThisDeviceCardState::waiting));
}

TEST_F(DeviceEnrollmentPageTest, AFailedOrRefusedRegistrationStaysNotSetUpWithItsLine) {
  signIn();
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::notSetUp));
  ring->fetchFails = true;
  click(u"this-device-enroll"_s);
  ASSERT_TRUE(spinUntil([&] { return !card()->errorText().isEmpty() && !card()->busy(); }));
  EXPECT_EQ(card()->state(), ThisDeviceCardState::notSetUp);
  EXPECT_EQ(text(u"this-device-error"_s), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"deviceEnrollmentRegister"_s});
  ASSERT_NE(shown<QPushButton>(u"this-device-enroll"_s), nullptr);
  EXPECT_TRUE(shown<QPushButton>(u"this-device-enroll"_s)->isEnabled());

  ring->fetchFails = false;
  DeviceEnrollmentRecord taken = own(u"pending"_s);
  taken.boxPublicKey = QByteArray(32, 'b');
  taken.signPublicKey = QByteArray(32, 's');
  ring->devices.push_back(taken);
  click(u"this-device-enroll"_s);
  ASSERT_TRUE(spinUntil([&] {
    return !card()->busy() && card()->errorText().startsWith(u"This device is already registered"_s);
  }));
  EXPECT_EQ(card()->state(), ThisDeviceCardState::notSetUp);
  EXPECT_EQ(text(u"this-device-error"_s),
            u"This device is already registered under different keys. If you reset this install's sync keys, revoke "
            u"the old enrollment first."_s);
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-identity-mismatch"_s);
}

TEST_F(DeviceEnrollmentPageTest, WhileTheRingIsReadTheCardShowsItsSpinner) {
  signIn();
  ring->fetchHangs = true;
  open();
  ASSERT_TRUE(spinUntil([&] { return !ring->waitingReads.empty(); }));
  ASSERT_TRUE(cardIn(ThisDeviceCardState::loading));
  EXPECT_NE(shown(u"this-device-loading"_s), nullptr);
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-loading"_s);
  // The status load and this device's ring record both read it.
  ASSERT_TRUE(spinUntil([&] { return ring->waitingReads.size() == 2u; }));
  for (const auto& read : ring->waitingReads) {
    read->addResult(std::optional<DeviceEnrollmentRecord>());
    read->finish();
  }
  EXPECT_TRUE(cardIn(ThisDeviceCardState::notSetUp));
}

TEST_F(DeviceEnrollmentPageTest, AnUnknownRingStatusShowsOnlyTheTitle) {
  signIn();
  ring->devices.push_back(own(u"suspended"_s));
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::unknown));
  EXPECT_EQ(text(u"this-device-title"_s), u"This device"_s);
  EXPECT_EQ(shown<QAbstractButton>(u""_s), nullptr);
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-unknown"_s);
}

TEST_F(DeviceEnrollmentPageTest, ARemovedComputerStartsOverOnlyWhenTheUserConfirms) {
  signIn();
  ring->devices.push_back(own(u"revoked"_s));
  const QString before = deviceId();
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::removed));
  testsupport::saveScreenshot(window, u"cloud-devices-this-device-removed"_s);

  click(u"this-device-set-up-again"_s);
  QPointer<QDialog> ask;
  ASSERT_TRUE(spinUntil([&] { return (ask = dialog(u"set-up-again-dialog"_s)) != nullptr; }));
  ask->reject();  // a click outside
  ASSERT_TRUE(spinUntil([&] { return ask == nullptr || !ask->isVisible(); }));
  EXPECT_EQ(container->read(identityWipeEpochProvider), 0);
  EXPECT_EQ(deviceId(), before);

  click(u"this-device-set-up-again"_s);
  ASSERT_TRUE(spinUntil([&] { return (ask = dialog(u"set-up-again-dialog"_s)) != nullptr; }));
  QPushButton* confirm = ask->findChild<QPushButton*>(u"set-up-again-confirm"_s);
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return container->read(identityWipeEpochProvider) == 1; }));
  EXPECT_EQ(container->read(liveSyncGenerationProvider), 1) << "live sync restarted";
  ASSERT_TRUE(cardIn(ThisDeviceCardState::notSetUp));
  EXPECT_NE(deviceId(), before) << "a new device";
  for (const QString& key : secrets->names().result()) {
    EXPECT_FALSE(key.startsWith(u"pv_sync."_s) && key.contains(before)) << key.toStdString();
  }
}

TEST_F(DeviceEnrollmentPageTest, AFreshStartWhoseWipeFailsRefreshesNothingAndSaysSo) {
  signIn();
  ring->devices.push_back(own(u"revoked"_s));
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::removed));
  keychainListingFails = true;
  click(u"this-device-set-up-again"_s);
  QPointer<QDialog> ask;
  ASSERT_TRUE(spinUntil([&] { return (ask = dialog(u"set-up-again-dialog"_s)) != nullptr; }));
  QTest::mouseClick(ask->findChild<QPushButton*>(u"set-up-again-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !card()->busy() && !card()->errorText().isEmpty(); }));
  EXPECT_EQ(text(u"this-device-error"_s), u"Couldn't set up this device again. Try again."_s);
  EXPECT_EQ(card()->state(), ThisDeviceCardState::removed);
  EXPECT_EQ(container->read(identityWipeEpochProvider), 0);
  EXPECT_EQ(container->read(liveSyncGenerationProvider), 0);
  EXPECT_NE(std::find(reporter->contexts.begin(), reporter->contexts.end(), u"thisDeviceSetUpAgain"_s),
            reporter->contexts.end());
  EXPECT_TRUE(shown<QPushButton>(u"this-device-set-up-again"_s)->isEnabled());
}

TEST_F(DeviceEnrollmentPageTest, AFailedApprovalCheckKeepsTheCardWaitingWithItsLine) {
  signIn();
  ring->devices.push_back(own(u"pending"_s));
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::waiting));
  ring->fetchFails = true;
  click(u"this-device-check-approval"_s);
  ASSERT_TRUE(spinUntil([&] { return !card()->busy() && !card()->errorText().isEmpty(); }));
  EXPECT_EQ(card()->state(), ThisDeviceCardState::waiting);
  EXPECT_EQ(text(u"this-device-error"_s), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"deviceEnrollmentCheckForApproval"_s});
}

TEST_F(DeviceEnrollmentPageTest, OtherDevicesAreCountedListedAndRenamedWithTheNameCleanedAndCut) {
  signIn();
  ring->devices.push_back(own(u"active"_s));
  DeviceEnrollmentRecord other;
  other.deviceId = u"other-device-aa11bb"_s;
  other.model = u"MacBook"_s;
  other.os = u"macOS"_s;
  other.status = u"active"_s;
  other.enrolledAt = 1'700'000'000'000;
  DeviceEnrollmentRecord pending = other;
  pending.deviceId = u"pending-device-cc22dd"_s;
  pending.status = u"pending"_s;
  ring->devices.push_back(other);
  ring->devices.push_back(pending);
  open();
  ASSERT_TRUE(spinUntil([&] { return page->tabs() != nullptr && page->tabs()->tabText(1) == u"Other devices (1)"_s; }));
  EXPECT_TRUE(spinUntil([&] { return page->tabs()->tabText(2) == u"Approvals (1)"_s; }));
  page->tabs()->setCurrentIndex(1);
  ASSERT_TRUE(spinUntil([&] { return shown(u"active-device-"_s + other.deviceId) != nullptr; }));
  QWidget* row = shown(u"active-device-"_s + other.deviceId);
  EXPECT_EQ(row->findChild<QLabel*>(u"active-device-title"_s)->text(), u"MacBook (macOS) (…aa11bb)"_s);
  EXPECT_TRUE(row->findChild<QLabel*>(u"active-device-enrolled"_s)->text().startsWith(u"Enrolled "_s));
  testsupport::saveScreenshot(window, u"cloud-devices-other-devices"_s);

  click(u"rename-device-"_s + other.deviceId);
  QPointer<RenameDeviceDialog> rename;
  ASSERT_TRUE(spinUntil([&] { return (rename = dialog<RenameDeviceDialog>(u"rename-device-dialog"_s)) != nullptr; }));
  auto* field = rename->findChild<QLineEdit*>(u"rename-device-field"_s);
  auto* save = rename->findChild<QPushButton*>(u"rename-device-save"_s);
  EXPECT_EQ(field->text(), u"MacBook"_s);
  EXPECT_FALSE(save->isEnabled());
  field->selectAll();
  QTest::keyClicks(field, u"   "_s);
  EXPECT_FALSE(save->isEnabled()) << "only spaces";
  field->clear();
  QTest::keyClicks(field, QString(70, u'n'));
  EXPECT_EQ(field->text().size(), 64) << "the field takes 64";
  ASSERT_TRUE(save->isEnabled());
  testsupport::saveScreenshot(*rename, u"cloud-devices-rename-dialog"_s);
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return rename == nullptr || !rename->isVisible(); }));
  ASSERT_EQ(ring->renames.size(), 1u);
  EXPECT_EQ(ring->renames[0].second, QString(64, u'n'));
  EXPECT_TRUE(spinUntil([&] {
    QWidget* now = shown(u"active-device-"_s + other.deviceId);
    return now != nullptr && now->findChild<QLabel*>(u"active-device-title"_s)->text() == QString(64, u'n') +
                                                                                           u" (…aa11bb)"_s;
  }));
}

TEST_F(DeviceEnrollmentPageTest, RenameCleaningDecidesWhatCanBeSaved) {
  signIn();
  DeviceEnrollmentRecord record;
  record.deviceId = u"device-abcdef"_s;
  record.model = u"MacBook Pro"_s;
  record.os = u"macOS"_s;
  record.name = u"Study Mac"_s;
  RenameDeviceDialog rename(*container, kUser, record, std::nullopt);
  auto* field = rename.findChild<QLineEdit*>(u"rename-device-field"_s);
  EXPECT_EQ(field->text(), u"Study Mac"_s);
  const QString emoji = u"\U0001F600"_s;
  const struct {
    QString typed;
    std::optional<QString> cleaned;
    bool canSave;
  } cases[] = {
      {u"   "_s, std::nullopt, false},
      {u"  Study   Mac "_s, u"Study Mac"_s, false},
      {u"Study\tMac\u202E"_s, u"Study Mac"_s, false},
      {u"Den"_s, u"Den"_s, true},
      {QString(63, u'a') + emoji, QString(63, u'a'), true},
  };
  for (const auto& each : cases) {
    field->setMaxLength(200);
    field->setText(each.typed);
    EXPECT_EQ(rename.newName(), each.cleaned) << each.typed.toStdString();
    EXPECT_EQ(rename.canSave(), each.canSave) << each.typed.toStdString();
  }
}

TEST_F(DeviceEnrollmentPageTest, ARenameThatTakesOver15SecondsKeepsTheTypedNameAndTheDialogOpen) {
  signIn();
  ring->renameHangs = true;
  DeviceEnrollmentRecord record;
  record.deviceId = u"device-abcdef"_s;
  record.model = u"MacBook"_s;
  record.os = u"macOS"_s;
  record.status = u"active"_s;
  ring->devices.push_back(record);
  QFuture<bool> answered = showRenameDeviceDialog(*container, &window, kUser, record);
  QPointer<RenameDeviceDialog> rename;
  ASSERT_TRUE(spinUntil([&] { return (rename = dialog<RenameDeviceDialog>(u"rename-device-dialog"_s)) != nullptr; }));
  auto* field = rename->findChild<QLineEdit*>(u"rename-device-field"_s);
  field->selectAll();
  QTest::keyClicks(field, u"Kitchen"_s);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return ring->renames.size() == 1u; }));
  EXPECT_TRUE(rename->busy());
  rename->reject();  // neither Cancel nor a click outside closes it now
  EXPECT_TRUE(rename->isVisible());
  clock->advance(std::chrono::seconds(14));
  QCoreApplication::processEvents();
  EXPECT_TRUE(rename->busy());
  clock->advance(std::chrono::seconds(1));
  ASSERT_TRUE(spinUntil([&] { return rename != nullptr && !rename->busy(); }));
  EXPECT_TRUE(rename->isVisible());
  EXPECT_EQ(field->text(), u"Kitchen"_s);
  auto* failure = rename->findChild<InlineFailure*>(u"rename-device-failure"_s);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->text(), u"Couldn't rename this device. Try again."_s);
  EXPECT_NE(std::find(reporter->contexts.begin(), reporter->contexts.end(), u"renameRingDevice"_s),
            reporter->contexts.end());
  testsupport::saveScreenshot(*rename, u"cloud-devices-rename-failed"_s);
  QTest::keyClick(field, Qt::Key_S);
  EXPECT_TRUE(failure->text().isEmpty()) << "a change clears the line";
  rename->reject();
  EXPECT_TRUE(spinUntil([&] { return answered.isFinished(); }));
  EXPECT_FALSE(answered.result());
}

TEST_F(DeviceEnrollmentPageTest, RegisteringUnderANameAnotherDeviceBearsOffersARename) {
  signIn();
  DeviceEnrollmentRecord namesake;
  namesake.deviceId = u"namesake-000111"_s;
  namesake.model = u"ThinkPad X1"_s;
  namesake.os = u"Linux"_s;
  namesake.status = u"active"_s;
  ring->devices.push_back(namesake);
  open();
  ASSERT_TRUE(cardIn(ThisDeviceCardState::notSetUp));
  click(u"this-device-enroll"_s);
  QPointer<RenameDeviceDialog> rename;
  ASSERT_TRUE(spinUntil([&] { return (rename = dialog<RenameDeviceDialog>(u"rename-device-dialog"_s)) != nullptr; }));
  EXPECT_EQ(rename->findChild<QLabel*>(u"rename-device-prompt"_s)->text(),
            u"Another of your devices is already called \"ThinkPad X1\". Give this one a name:"_s);
  rename->findChild<QPushButton*>(u"rename-device-cancel"_s)->click();
  EXPECT_TRUE(cardIn(ThisDeviceCardState::waiting));
}

TEST_F(DeviceEnrollmentPageTest, TheMicSaysDictationDidNotStartUntilAPressTheHostTakes) {
  auto [host, application] = MethodChannel::makePair(QString::fromLatin1(kDictationChannel));
  bool takes = false;
  int calls = 0;
  host->setMethodCallHandler([&](const QString& method, const QVariant&) {
    ++calls;
    if (method != u"startDictation"_s) return replyNotImplemented();
    return replyValue(takes);
  });
  QLineEdit words(&window);
  words.show();
  {
    DictationMicButton noHost(*container, &words, &window);
    noHost.show();
    QTest::mouseClick(noHost.findChild<QToolButton*>(u"dictation-mic-button"_s), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return noHost.didNotStart(); }));
  }
  channels.add(*application);
  SetUp();
  DictationMicButton mic(*container, &words, &window);
  mic.show();
  auto* note = mic.findChild<QLabel*>(u"dictation-did-not-start"_s);
  EXPECT_FALSE(note->isVisible());
  QTest::mouseClick(mic.findChild<QToolButton*>(u"dictation-mic-button"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return note->isVisible(); }));
  EXPECT_EQ(note->text(), u"Dictation did not start."_s);
  EXPECT_EQ(window.focusWidget(), &words) << "the words go into the served field";
  testsupport::saveScreenshot(mic, u"cloud-devices-dictation-did-not-start"_s);
  takes = true;
  QTest::mouseClick(mic.findChild<QToolButton*>(u"dictation-mic-button"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return !note->isVisible(); }));
  EXPECT_EQ(calls, 2);
}

TEST(DeviceBlocks, TheEnrolledLineEndsWithTheTimeToTheMillisecond) {
  DeviceEnrollmentRecord record;
  const QDateTime at(QDate(2024, 3, 5), QTime(14, 5, 9, 0), Qt::LocalTime);
  record.enrolledAt = at.toMSecsSinceEpoch();
  EXPECT_EQ(enrolledLine(LoftdeskDateFormat(DateOrder::yearFirst), record), u"Enrolled 2024-03-05 14:05:09.000"_s);
  record.enrolledAt += 123;
  EXPECT_TRUE(enrolledLine(LoftdeskDateFormat(DateOrder::monthFirst), record).endsWith(u" 14:05:09.123"_s));
}

}  // namespace
}  // namespace pv
