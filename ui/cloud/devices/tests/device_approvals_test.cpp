#include "ui/cloud/devices/device_approvals.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/telemetry_values.h"
#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/tests/enrollment_fixture.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "cloud/testing/context_reporter.h"
#include "core/resilience.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/capture/capture_section.h"
#include "ui/cloud/devices/claim_account_key_section.h"
#include "ui/cloud/cloud_page.h"
#include "ui/cloud/devices/device_verification.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ContextReporter;
using testsupport::awaited;
using testsupport::spinUntil;
using Store = testing::FakeDocumentStore;
using Fault = Store::Fault;

constexpr int kWaitMs = 60'000;

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

template <class T>
Override ready(const FutureProvider<T>& provider, T value) {
  return Override::of(provider, FutureProvider<T>(provider.name(), [value](Ref&) {
                        return std::optional(QtFuture::makeReadyFuture(value));
                      }));
}

TEST(ApprovalLines, EachResultHasItsLine) {
  using R = DeviceApprovalResult;
  const struct {
    R result;
    QString line;
  } cases[] = {
      {R::success, u"Approved. Pixel 8 can now sync."_s},
      {R::codeMismatch,
       u"That code doesn't match this device. Do not approve unless the codes are identical — try again."_s},
      {R::deviceNotFound, u"This device is no longer waiting for approval."_s},
      {R::notPending, u"This device has already been approved or revoked."_s},
      {R::cannotApproveSelf, u"This device can't approve itself."_s},
      {R::refusedTombstoned,
       u"This device was previously removed from your account and can't be re-approved under the same identity. On "
       u"that device, use \"Set up this device again\" to continue as a new device."_s},
      {R::keysChanged,
       u"Something changed your phone's keys while it was being added, so it wasn't finished. Remove it, then add it "
       u"again. If this happens again, change your password."_s},
      {R::heldKeyNotServed, u"This computer can't approve devices until its sync setup matches your account's."_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    EXPECT_EQ(approvalResultLine(c.result, u"Pixel 8"_s), c.line);
  }
}

TEST(ApprovalLines, TheFloorLineNamesEachFloorState) {
  const struct {
    DocumentsFloorDisplayState floor;
    std::optional<QString> text;
    bool alarm;
  } cases[] = {
      {DocumentsFloorNotYetSynced{}, u"Sync once to record your documents floor."_s, false},
      {DocumentsFloorNoneYet{}, u"No documents floor recorded yet on this device."_s, false},
      {DocumentsFloorNeedsAnchor{}, u"⚠ Documents floor unseeded — verify a device first."_s, true},
      {DocumentsFloorUnanchored{}, u"⚠ Documents floor unseeded — verify a device first."_s, true},
      {DocumentsFloorRecorded{0}, u"Documents floor: 0"_s, false},
      {DocumentsFloorRecorded{41}, u"Documents floor: 41"_s, false},
      {DocumentsFloorForged{u"signer"_s}, std::nullopt, false},
      {DocumentsFloorForged{std::nullopt}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::optional<RingFloorWords> words = ringDocumentsFloorWords(c.floor);
    ASSERT_EQ(words.has_value(), c.text.has_value());
    if (!words) continue;
    EXPECT_EQ(words->text, *c.text);
    EXPECT_EQ(words->alarm, c.alarm);
  }
}

TEST(ApprovalLines, OnlyFingerprintAndFirstVersionEnrolmentCodesGiveWords) {
  const QString id = u"0123456789abcdef0123456789abcdef"_s;
  const struct {
    const char* what;
    QString scanned;
    std::optional<QString> words;
  } cases[] = {
      {"fingerprint", u"pennyvane-fp-v1:apple%20bread"_s, u"apple%20bread"_s},
      {"enrolment v1", encodeDeviceEnrollmentQr(id, u"efp"_s, 3, u"apple bread"_s), u"apple bread"_s},
      {"enrolment v2", u"pennyvane-enroll-v2:"_s + id + u":f:e:0:1:AAAAAAAAAAAAAAAAAAAAAA"_s, std::nullopt},
      {"capture device", u"pennyvane-capdevice-v1:f%20w:code%2F1:more"_s, std::nullopt},
      {"capture invite", u"pennyvane-capinvite-v1:o:3:h"_s, std::nullopt},
      {"malformed", u"hello"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scannedApprovalWords(c.scanned), c.words);
  }
}

TEST(ApprovalLines, TheApprovedBySentenceNamesTheApproverOrStaysGeneric) {
  EXPECT_EQ(approvedBySentenceText(u"Pixel (…abc123)"_s),
            u"Pixel (…abc123) approved this computer. Type the three values shown on it to finish."_s);
  const QString generic =
      u"A device that already syncs approved this computer. Type the three values shown on it to finish."_s;
  EXPECT_EQ(approvedBySentenceText(std::nullopt), generic);
  EXPECT_EQ(approvedBySentenceText(QString()), generic);
}

// The approve dialog over the enrolment service on the fake store: this
// computer, the account's genesis device and a pending newcomer.
class ApproveDialogTest : public testsupport::EnrollmentFixture {
 protected:
  ApproveDialogTest() {
    awaited(others.enter(genesis, u"active"_s));
    awaited(others.mintAccount(genesis));
    self = me();
    awaited(others.enter(newcomer, u"pending"_s));
    window.resize(900, 900);
    window.show();
  }
  ~ApproveDialogTest() override {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(top) != nullptr) delete top;
    }
  }

  void build(bool camera = false) {
    std::vector<Override> all;
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, kv));
    all.push_back(ready<std::shared_ptr<const Sodium>>(sodiumProvider, sodium));
    all.push_back(ready<std::shared_ptr<const DeviceEnrollmentService>>(deviceEnrollmentServiceProvider, shared));
    all.push_back(ready<QString>(enrollmentDeviceIdProvider, self.deviceId));
    all.push_back(constant<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, ring));
    all.push_back(constant<std::shared_ptr<const AccountEscrowTransport>>(accountEscrowTransportProvider, escrow));
    all.push_back(ready<std::shared_ptr<const DocumentManifestService>>(
        documentManifestServiceProvider,
        documentManifestServiceOver(sodium, self.deviceId, documentRegistryTransportFor(access(), tokenGetter()), kv)));
    all.push_back(constant<std::shared_ptr<const DocumentRegistryTransport>>(
        documentRegistryTransportProvider, documentRegistryTransportFor(access(), tokenGetter())));
    all.push_back(ready<bool>(approveDialogCameraAvailableProvider, camera));
    all.push_back(ready<bool>(verifyApproverCameraAvailableProvider, camera));
    all.push_back(ready<bool>(claimAccountKeyCameraAvailableProvider, camera));
    container = std::make_unique<StateContainer>(std::move(all));
    container->set(devicesSecretKeyObserverProvider,
                   SecretKeyObserver([this](const std::shared_ptr<SecretBytes>& copy) { keyCopies.push_back(copy); }));
  }
  // Every key copy handed to an approval that has ended reads all zero.
  [[nodiscard]] bool keyCopiesZeroed() const {
    for (const std::shared_ptr<SecretBytes>& copy : keyCopies) {
      if (copy->empty() || copy->view().count('\0') != copy->view().size()) return false;
    }
    return true;
  }
  void holdAccountKey(const KeyPair& pair) {
    ASSERT_TRUE(awaited(AccountKeyStore(kv, sodium).write(1, kUid, pair.publicKey, pair.secretKey)));
  }
  DeviceEnrollmentRecord pendingRecord() { return *awaited(ring->fetchDevice(newcomer.id, kUid)); }

  ApproveDeviceDialog* open() {
    showApproveDialog(*container, &window, kUid, pendingRecord());
    dialog = findDialog();
    return dialog.data();
  }
  static ApproveDeviceDialog* findDialog() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* found = dynamic_cast<ApproveDeviceDialog*>(top); found != nullptr && found->isVisible()) return found;
    }
    return nullptr;
  }
  template <class T = QWidget>
  T* shown(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (dialog == nullptr) return nullptr;
    for (T* found : dialog->findChildren<T*>(name)) {
      if (found->isVisibleTo(dialog)) return found;
    }
    return nullptr;
  }
  QString text(const QString& name) {
    auto* label = shown<QLabel>(name);
    return label != nullptr ? label->text() : QString();
  }
  bool servedAnswered() {
    return container->read(heldKeyServedProvider, HeldKeyServedKey{kUid, 1}).hasData();
  }
  void type(const QString& words) {
    auto* field = shown<QLineEdit>(u"approve-device-code"_s);
    ASSERT_NE(field, nullptr);
    field->setText(words);
  }
  void confirm() {
    auto* button = shown<QPushButton>(u"approve-device-confirm"_s);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }
  bool finished() {
    return spinUntil([&] { return dialog != nullptr && !dialog->busy(); }, kWaitMs);
  }
  QString statusOf(const QString& id) const { return awaited(ring->fetchDevice(id, kUid))->status; }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  const testing::FakeRingDevice& genesis = others.make(u"genesis"_s);
  const testing::FakeRingDevice& newcomer = others.make(u"newcomer"_s);
  testing::RingTarget self;
  std::shared_ptr<DeviceEnrollmentService> shared = std::make_shared<DeviceEnrollmentService>(
      DeviceEnrollmentService::Parts{sodium, ring, escrow, lanes, kv, devices, enrolClock, pairing});
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::unique_ptr<StateContainer> container;
  QWidget window;
  QPointer<ApproveDeviceDialog> dialog;
  std::vector<std::shared_ptr<SecretBytes>> keyCopies;
};

TEST_F(ApproveDialogTest, WithoutAnAccountKeyNothingCanBeTypedOrConfirmed) {
  build(true);
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return shown<QLineEdit>(u"approve-device-code"_s) != nullptr &&
                                     container->read(heldAccountKeyProvider, kUid).hasData(); },
                        kWaitMs));
  EXPECT_EQ(dialog->windowTitle(), u"Approve "_s + removalDeviceLabel(pendingRecord()));
  EXPECT_TRUE(
      text(u"approve-device-warning"_s).startsWith(u"This device doesn't hold your account's cloud-escrow key"_s));
  EXPECT_FALSE(shown<QLineEdit>(u"approve-device-code"_s)->isEnabled());
  EXPECT_EQ(shown<QPushButton>(u"approve-device-scan"_s), nullptr);
  EXPECT_EQ(shown<CodeBlock>(u"approve-device-escrow-code"_s), nullptr);
  EXPECT_FALSE(shown<QPushButton>(u"approve-device-confirm"_s)->isEnabled());
  testsupport::saveScreenshot(*dialog, u"approve-device-no-account-key"_s);
}

TEST_F(ApproveDialogTest, AHeldKeyTheCloudDoesNotServeKeepsConfirmDisabled) {
  holdAccountKey(sodium->boxKeyPair());
  build();
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return shown<QLabel>(u"approve-device-not-served"_s) != nullptr; }, kWaitMs));
  EXPECT_EQ(text(u"approve-device-not-served"_s),
            u"This computer can't approve devices until its sync setup matches your account's."_s);
  type(wordsOf(newcomer));
  EXPECT_FALSE(shown<QPushButton>(u"approve-device-confirm"_s)->isEnabled());
  testsupport::saveScreenshot(*dialog, u"approve-device-key-not-served"_s);
}

TEST_F(ApproveDialogTest, LooselyTypedWordsApproveAndTheResultShowsWhatTheNewDeviceTypes) {
  holdAccountKey(others.account());
  build();
  QWidget* tab = approvalsTab(*container, kUid, &window);
  tab->resize(800, 600);
  tab->show();
  ASSERT_TRUE(spinUntil([&] { return tab->findChild<QWidget*>(u"pending-device-"_s + newcomer.id) != nullptr; },
                        kWaitMs));
  EXPECT_EQ(tab->findChild<QWidget*>(u"pending-device-"_s + self.deviceId), nullptr);
  testsupport::saveScreenshot(*tab, u"approvals-tab-one-pending"_s);

  QTest::mouseClick(tab->findChild<QPushButton*>(u"approve-device-"_s + newcomer.id), Qt::LeftButton);
  dialog = findDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return servedAnswered() && shown<QLineEdit>(u"approve-device-code"_s) != nullptr; },
                        kWaitMs));
  EXPECT_FALSE(shown<QPushButton>(u"approve-device-confirm"_s)->isEnabled());
  type(wordsOf(newcomer).toUpper().replace(u' ', u"  ,  "_s));
  testsupport::saveScreenshot(*dialog, u"approve-device-typing"_s);
  confirm();
  ASSERT_TRUE(finished());
  ASSERT_EQ(dialog->result(), DeviceApprovalResult::success);
  const QString name = ringDeviceDisplayName(pendingRecord().model, pendingRecord().name);
  EXPECT_EQ(dialog->windowTitle(), u"Approved "_s + removalDeviceLabel(pendingRecord()));
  EXPECT_EQ(text(u"approve-device-result"_s), u"Approved. "_s + name + u" can now sync."_s);
  EXPECT_EQ(shown<QPushButton>(u"approve-device-confirm"_s), nullptr);
  EXPECT_NE(shown<QPushButton>(u"approve-device-close"_s), nullptr);
  ASSERT_TRUE(spinUntil([&] { return shown<CodeBlock>(u"approve-device-words"_s) != nullptr; }, kWaitMs));
  EXPECT_NE(shown<CodeBlock>(u"approve-device-escrow-code"_s), nullptr);
  EXPECT_TRUE(spinUntil([&] { return shown<QLabel>(u"ring-documents-floor-line"_s) != nullptr; }, kWaitMs));
  testsupport::saveScreenshot(*dialog, u"approve-device-approved"_s);

  EXPECT_EQ(statusOf(newcomer.id), u"active"_s);
  EXPECT_EQ(keyCopies.size(), 1U);
  EXPECT_TRUE(keyCopiesZeroed());
  EXPECT_TRUE(spinUntil(
      [&] {
        auto* empty = tab->findChild<QLabel*>(u"pending-approvals-empty"_s);
        return tab->findChild<QWidget*>(u"pending-device-"_s + newcomer.id) == nullptr && empty != nullptr &&
               empty->isVisibleTo(tab);
      },
      kWaitMs));
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(ApproveDialogTest, TheApprovalsTabFollowsTheRingAsTheOtherDevicesListDoes) {
  holdAccountKey(others.account());
  build();
  QWidget* approvals = approvalsTab(*container, kUid, &window);
  approvals->resize(800, 400);
  approvals->show();
  QWidget* otherTab = otherDevicesTab(*container, kUid, &window);
  otherTab->resize(800, 400);
  otherTab->show();
  ASSERT_TRUE(spinUntil(
      [&] { return approvals->findChild<QWidget*>(u"pending-device-"_s + newcomer.id) != nullptr; }, kWaitMs));
  ASSERT_TRUE(spinUntil([&] { return otherTab->findChild<QToolButton*>(u"active-devices-refresh"_s) != nullptr; },
                        kWaitMs));
  const testing::FakeRingDevice& later = others.make(u"later"_s);
  awaited(others.enter(later, u"pending"_s));
  // The Other devices list is read again; the Approvals tab is not touched.
  QTest::mouseClick(otherTab->findChild<QToolButton*>(u"active-devices-refresh"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil(
      [&] { return approvals->findChild<QWidget*>(u"pending-device-"_s + later.id) != nullptr; }, kWaitMs));
  EXPECT_NE(approvals->findChild<QWidget*>(u"pending-device-"_s + newcomer.id), nullptr);

  // Out of sight and shown again, the tab reads the ring again: a device
  // that asked to join meanwhile is listed without a refresh by hand.
  approvals->hide();
  const testing::FakeRingDevice& meanwhile = others.make(u"meanwhile"_s);
  awaited(others.enter(meanwhile, u"pending"_s));
  approvals->show();
  EXPECT_TRUE(spinUntil(
      [&] { return approvals->findChild<QWidget*>(u"pending-device-"_s + meanwhile.id) != nullptr; }, kWaitMs));
}

TEST_F(ApproveDialogTest, RefusalsKeepTheTypedCodeAndSayWhy) {
  holdAccountKey(others.account());
  build();
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return servedAnswered() && shown<QLineEdit>(u"approve-device-code"_s) != nullptr; },
                        kWaitMs));
  QStringList words = wordsOf(newcomer).split(u' ');
  words[3] = words[3] == u"abandon"_s ? u"ability"_s : u"abandon"_s;
  type(words.join(u' '));
  confirm();
  ASSERT_TRUE(finished());
  EXPECT_EQ(dialog->result(), DeviceApprovalResult::codeMismatch);
  EXPECT_EQ(text(u"approve-device-result"_s), approvalResultLine(DeviceApprovalResult::codeMismatch, QString()));
  EXPECT_EQ(shown<QLineEdit>(u"approve-device-code"_s)->text(), words.join(u' '));
  testsupport::saveScreenshot(*dialog, u"approve-device-code-mismatch"_s);

  // Another computer approved it meanwhile.
  awaited(ring->activateDevice(1, newcomer.id, kUid));
  type(wordsOf(newcomer));
  confirm();
  ASSERT_TRUE(finished());
  EXPECT_EQ(text(u"approve-device-result"_s), u"This device has already been approved or revoked."_s);
  EXPECT_FALSE(awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(1, newcomer.id, kUid)).has_value());
  EXPECT_FALSE(keyCopies.empty());
  EXPECT_TRUE(keyCopiesZeroed());
}

TEST_F(ApproveDialogTest, AFailedApprovalShowsTheFaultAndReportsIt) {
  holdAccountKey(others.account());
  build();
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return servedAnswered() && shown<QLineEdit>(u"approve-device-code"_s) != nullptr; },
                        kWaitMs));
  type(wordsOf(newcomer));
  store.failNext({Fault::Kind::serverError}, 1, Store::kCommit);
  confirm();
  ASSERT_TRUE(finished());
  EXPECT_FALSE(dialog->result().has_value());
  auto* failure = shown<InlineFailure>(u"approve-device-failure"_s);
  ASSERT_NE(failure, nullptr);
  EXPECT_FALSE(failure->text().isEmpty());
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"approveDeviceConfirm"_s});
  EXPECT_EQ(statusOf(newcomer.id), u"pending"_s);
  EXPECT_FALSE(awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(1, newcomer.id, kUid)).has_value());
  EXPECT_FALSE(keyCopies.empty());
  EXPECT_TRUE(keyCopiesZeroed());
  testsupport::saveScreenshot(*dialog, u"approve-device-failed"_s);
}

TEST_F(ApproveDialogTest, TheApprovalGoesOnAfterTheDialogCloses) {
  holdAccountKey(others.account());
  build();
  ASSERT_NE(open(), nullptr);
  StateSubscription pending = container->listen(pendingDevicesProvider, kUid, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return servedAnswered() && shown<QLineEdit>(u"approve-device-code"_s) != nullptr; },
                        kWaitMs));
  ASSERT_TRUE(spinUntil([&] { return container->read(pendingDevicesProvider, kUid).hasData(); }, kWaitMs));
  type(wordsOf(newcomer));
  confirm();
  dialog->reject();
  EXPECT_TRUE(spinUntil([&] { return dialog == nullptr; }, kWaitMs));
  EXPECT_TRUE(spinUntil(
      [&] {
        const auto listed = container->read(pendingDevicesProvider, kUid);
        return listed.hasData() && listed.value().empty();
      },
      kWaitMs));
  EXPECT_EQ(statusOf(newcomer.id), u"active"_s);
  EXPECT_FALSE(keyCopies.empty());
  EXPECT_TRUE(keyCopiesZeroed());
}

TEST_F(ApproveDialogTest, AScanOnlyFillsTheFieldWithTheWordsOfAnAcceptedCode) {
  holdAccountKey(others.account());
  build(true);
  std::optional<ScanResult> next;
  container->set(approveDialogScanQrCodeOverrideProvider, ApproveDialogScanner([&next](QWidget*, const QString&) {
                   return QtFuture::makeReadyFuture(*next);
                 }));
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return shown<QPushButton>(u"approve-device-scan"_s) != nullptr; }, kWaitMs));
  const auto scan = [&](ScanResult result) {
    next = std::move(result);
    QTest::mouseClick(shown<QPushButton>(u"approve-device-scan"_s), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
  };

  scan(ScanScanned{u"pennyvane-capdevice-v1:f%20w:code%2F1:more"_s});
  ASSERT_TRUE(spinUntil([&] { return shown<QLabel>(u"approve-device-scan-error"_s) != nullptr; }, kWaitMs));
  EXPECT_EQ(text(u"approve-device-scan-error"_s),
            u"That code couldn't be read. Try scanning again, or type the words instead."_s);
  EXPECT_TRUE(shown<QLineEdit>(u"approve-device-code"_s)->text().isEmpty());
  testsupport::saveScreenshot(*dialog, u"approve-device-scan-refused"_s);

  const QString fp = u"pennyvane-fp-v1:"_s + wordsOf(newcomer);
  scan(ScanScanned{fp});
  ASSERT_TRUE(spinUntil([&] { return shown<QLineEdit>(u"approve-device-code"_s)->text() == wordsOf(newcomer); },
                        kWaitMs));
  EXPECT_EQ(shown<QLabel>(u"approve-device-scan-error"_s), nullptr);
  EXPECT_FALSE(dialog->result().has_value());
  EXPECT_EQ(statusOf(newcomer.id), u"pending"_s);

  scan(ScanCancelled{});
  EXPECT_EQ(shown<QLineEdit>(u"approve-device-code"_s)->text(), wordsOf(newcomer));
  testsupport::saveScreenshot(*dialog, u"approve-device-scanned"_s);
}

TEST_F(ApproveDialogTest, TheApprovedBySentenceNamesOnlyAnActiveApprover) {
  awaited(others.deliverAccountKey(genesis, self));
  build();
  QPointer<QWidget> sentence = approvedBySentence(*container, kUid, &window);
  sentence->show();
  const DeviceEnrollmentRecord approver = *awaited(ring->fetchDevice(genesis.id, kUid));
  const QString named = approvedBySentenceText(ringDevicePickerLabel(approver.deviceId, approver.model, approver.name));
  auto* label = qobject_cast<QLabel*>(sentence.data());
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(spinUntil([&] { return label->text() == named; }, kWaitMs));

  awaited(ring->revokeDevice(genesis.id, kUid));
  refreshAccountEscrowFingerprint(*container);
  EXPECT_TRUE(spinUntil([&] { return label->text() == approvedBySentenceText(std::nullopt); }, kWaitMs));
}

TEST(ClaimLines, TheFloorMustBeAWholeNumber) {
  const struct {
    QString typed;
    std::optional<std::int64_t> floor;
  } cases[] = {
      {u""_s, std::nullopt},     {u"  "_s, std::nullopt}, {u"-1"_s, std::nullopt},  {u"1.5"_s, std::nullopt},
      {u"+3"_s, std::nullopt},   {u"7a"_s, std::nullopt}, {u" 12 "_s, 12},          {u"0"_s, 0},
      {u"99999999999999999999"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EXPECT_EQ(claimFloorNumber(c.typed), c.floor);
  }
}

TEST(ClaimLines, OnlyACompleteFirstVersionEnrolmentCodeFillsTheFields) {
  const QString id = u"0123456789abcdef0123456789abcdef"_s;
  const QString otherKind =
      u"That code isn't an approver's device code. Scan the code under Cloud Devices ▸ This device on the approver's "
      u"screen, or type it instead."_s;
  const QString incomplete =
      u"That code doesn't include everything needed yet — ask your approver to type their code and floor to you "
      u"instead."_s;
  const struct {
    const char* what;
    QString scanned;
    QString error;
  } refused[] = {
      {"malformed", u"hello"_s, u"That code couldn't be read. Try scanning again, or type it instead."_s},
      {"fingerprint", u"pennyvane-fp-v1:apple%20bread"_s, otherKind},
      {"enrolment v2", u"pennyvane-enroll-v2:"_s + id + u":f:e:0:1:AAAAAAAAAAAAAAAAAAAAAA"_s, otherKind},
      {"capture device", u"pennyvane-capdevice-v1:f%20w:code%2F1:more"_s, otherKind},
      {"no escrow code", encodeDeviceEnrollmentQr(id, std::nullopt, 4, u"apple bread"_s), incomplete},
      {"no floor", encodeDeviceEnrollmentQr(id, u"cherry date"_s, std::nullopt, u"apple bread"_s), incomplete},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const ClaimScanRead read = readClaimScan(c.scanned);
    EXPECT_FALSE(read.fill.has_value());
    EXPECT_EQ(read.error, c.error);
  }
  const ClaimScanRead read = readClaimScan(encodeDeviceEnrollmentQr(id, u"cherry date"_s, 0, u"apple bread"_s));
  ASSERT_TRUE(read.fill.has_value());
  EXPECT_EQ(read.fill->escrowCode, u"cherry date"_s);
  EXPECT_EQ(read.fill->floor, u"0"_s);
  EXPECT_EQ(read.fill->words, u"apple bread"_s);
  EXPECT_TRUE(read.error.isEmpty());
}

// This computer, approved by genesis, claims the account key it was sent.
class ClaimSectionTest : public ApproveDialogTest {
 protected:
  ClaimSectionTest() {
    awaited(others.enter(self.deviceId, self.boxPublicKey, self.signPublicKey, u"active"_s));
    cloudListsUpTo(7);
  }
  // The cloud's newest document list of the account is at `version`.
  void cloudListsUpTo(std::int64_t version) {
    store.putDocument("sync_docs/" + kUid.toStdString() + "/manifest/" + std::to_string(version),
                      R"({"manifestVersion":{"integerValue":")" + std::to_string(version) + R"("}})");
  }
  void deliver() {
    awaited(others.deliverAccountKey(genesis, {self.deviceId, self.boxPublicKey, self.signPublicKey}));
  }
  ClaimAccountKeySection* openSection() {
    build();
    section = new ClaimAccountKeySection(*container, kUid, &window);
    section->resize(700, 500);
    section->show();
    EXPECT_TRUE(spinUntil([&] { return sectionShown<QComboBox>(u"claim-approver-device"_s) != nullptr; }, kWaitMs));
    return section.data();
  }
  template <class T = QWidget>
  T* sectionShown(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (section == nullptr) return nullptr;
    for (T* found : section->findChildren<T*>(name)) {
      if (found->isVisibleTo(section)) return found;
    }
    return nullptr;
  }
  void fill(const QString& words, const QString& escrowCode, const QString& floor) {
    sectionShown<QLineEdit>(u"claim-approver-words"_s)->setText(words);
    sectionShown<QLineEdit>(u"claim-escrow-code"_s)->setText(escrowCode);
    sectionShown<QLineEdit>(u"claim-documents-floor"_s)->setText(floor);
  }
  void choose(const QString& deviceId) {
    auto* picker = sectionShown<QComboBox>(u"claim-approver-device"_s);
    ASSERT_NE(picker, nullptr);
    const int index = picker->findData(deviceId);
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
  }
  QString claimed() {
    QTest::mouseClick(sectionShown<QPushButton>(u"claim-account-key-verify"_s), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return section != nullptr && !section->busy(); }, kWaitMs));
    return section->errorText();
  }
  QString escrowCode() const { return shared->accountEscrowFingerprint(others.account().publicKey, 1); }
  SharedAccountKeyRecord heldRecord() const { return awaited(AccountKeyStore(kv, sodium).read(kUid)); }

  QPointer<ClaimAccountKeySection> section;
};

TEST_F(ClaimSectionTest, EachFailedCheckRefusesWithItsLineAndStoresNoKey) {
  deliver();
  const testing::FakeRingDevice& second = others.make(u"second"_s);
  awaited(others.enter(second, u"active"_s));
  ASSERT_NE(openSection(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return sectionShown<QComboBox>(u"claim-approver-device"_s)->count() == 2; }, kWaitMs));
  EXPECT_FALSE(section->approverDeviceId().has_value());
  const QString choose2 = u"Choose the device that approved this one and type its 12 device words."_s;
  const DeviceEnrollmentRecord genesisRecord = *awaited(ring->fetchDevice(genesis.id, kUid));
  const struct {
    const char* what;
    std::optional<QString> approver;
    QString words;
    QString escrow;
    QString floor;
    QString line;
  } cases[] = {
      {"no approver chosen", std::nullopt, wordsOf(genesis), escrowCode(), u"3"_s, choose2},
      {"no floor", genesis.id, wordsOf(genesis), escrowCode(), u""_s,
       u"Enter the documents floor as a whole number."_s},
      {"no words", genesis.id, u"  "_s, escrowCode(), u"3"_s, choose2},
      {"other device's words", genesis.id, wordsOf(second), escrowCode(), u"3"_s,
       u"Those words don't match that device's code. Do not proceed unless the codes are identical — try again."_s},
      {"wrong escrow code", genesis.id, wordsOf(genesis), wordsOf(second), u"3"_s,
       u"That code doesn't match this account's cloud-escrow key. Do not proceed unless the codes are identical — try "
       u"again."_s},
      {"another approver on record", second.id, wordsOf(second), escrowCode(), u"3"_s,
       u"The approval on record names "_s +
           ringDevicePickerLabel(genesisRecord.deviceId, genesisRecord.model, genesisRecord.name) +
           u". Choose that one and type its 12 words."_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.approver) choose(*c.approver);
    fill(c.words, c.escrow, c.floor);
    const int reads = store.requests();
    // The floor is checked before anything is read.
    keychain->failReads = c.floor.isEmpty();
    EXPECT_EQ(claimed(), c.line);
    keychain->failReads = false;
    if (c.floor.isEmpty()) {
      EXPECT_EQ(store.requests(), reads);
    }
    EXPECT_EQ(heldRecord(), nullptr);
    EXPECT_NE(sectionShown<QLabel>(u"claim-account-key-error"_s), nullptr);
  }
  testsupport::saveScreenshot(*section, u"claim-account-key-refused"_s);
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(ClaimSectionTest, WithoutADeliveryTheCodesMatchButNothingIsClaimed) {
  ASSERT_NE(openSection(), nullptr);
  EXPECT_EQ(section->approverDeviceId(), genesis.id);
  fill(wordsOf(genesis), escrowCode(), u"3"_s);
  EXPECT_EQ(claimed(), u"The code matches, but no approval has reached this device yet — ask your approver to finish, "
                       u"then try again."_s);
  EXPECT_EQ(heldRecord(), nullptr);
}

TEST_F(ClaimSectionTest, MatchingValuesStoreTheKeySeedTheFloorAndTakeTheAnchorKey) {
  deliver();
  const SecretBytes anchorKey = SecretBytes::copyOf(QByteArray(32, 'a'));
  awaited(others.deliverAnchorKey(genesis, {self.deviceId, self.boxPublicKey, self.signPublicKey}, anchorKey));
  ASSERT_NE(openSection(), nullptr);
  fill(wordsOf(genesis).toUpper(), u"  "_s + escrowCode() + u" "_s, u"7"_s);
  testsupport::saveScreenshot(*section, u"claim-account-key-typed"_s);
  EXPECT_EQ(claimed(), QString());
  EXPECT_EQ(section->successText(),
            u"Verified. This device now holds your account key and can sync and approve other devices."_s);
  const SharedAccountKeyRecord held = heldRecord();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->accountKeyVersion, 1);
  EXPECT_EQ(held->publicKey, others.account().publicKey);
  const std::optional<ManifestFloor> floor = awaited(DocumentManifestFloorStore(kv).read(kUid));
  ASSERT_TRUE(floor.has_value());
  EXPECT_EQ(floor->manifestVersion, 7);
  EXPECT_TRUE(floor->seeded);
  const SharedAnchorKeyRecord anchor = awaited(AnchorKeyStore(kv).read(kUid));
  ASSERT_NE(anchor, nullptr);
  EXPECT_TRUE(anchor->key.equals(anchorKey.view()));
  EXPECT_EQ(keyCopies.size(), 2U);
  EXPECT_TRUE(keyCopiesZeroed());
  EXPECT_TRUE(spinUntil([&] { return sectionShown<QLabel>(u"claim-account-key-success"_s) != nullptr; }, kWaitMs));
  EXPECT_EQ(sectionShown<QLineEdit>(u"claim-escrow-code"_s), nullptr);
  testsupport::saveScreenshot(*section, u"claim-account-key-claimed"_s);
}

TEST_F(ClaimSectionTest, AFloorAboveTheCloudsNewestDocumentListIsRefusedBeforeAnythingIsStored) {
  deliver();
  ASSERT_NE(openSection(), nullptr);
  fill(wordsOf(genesis), escrowCode(), u"70"_s);
  EXPECT_EQ(claimed(), u"That documents floor is higher than any document list your account holds. Check the number "
                       u"shown on the approving device and type it again."_s);
  EXPECT_EQ(heldRecord(), nullptr);
  EXPECT_FALSE(awaited(DocumentManifestFloorStore(kv).read(kUid)).has_value());
  EXPECT_TRUE(keyCopies.empty());
  // The number as the approving device shows it claims.
  sectionShown<QLineEdit>(u"claim-documents-floor"_s)->setText(u"7"_s);
  EXPECT_EQ(claimed(), QString());
  ASSERT_NE(heldRecord(), nullptr);
  EXPECT_EQ(awaited(DocumentManifestFloorStore(kv).read(kUid))->manifestVersion, 7);
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(ClaimSectionTest, ANewerKeyInTheKeychainIsKeptAndTheClaimRefused) {
  deliver();
  ASSERT_NE(openSection(), nullptr);
  const KeyPair newer = sodium->boxKeyPair();
  ASSERT_TRUE(awaited(AccountKeyStore(kv, sodium).write(2, kUid, newer.publicKey, newer.secretKey)));
  fill(wordsOf(genesis), escrowCode(), u"3"_s);
  EXPECT_EQ(claimed(), u"Could not verify the approval for this device — try the ceremony again from the beginning."_s);
  EXPECT_EQ(heldRecord()->accountKeyVersion, 2);
  EXPECT_EQ(heldRecord()->publicKey, newer.publicKey);
  EXPECT_TRUE(keyCopiesZeroed());
  EXPECT_FALSE(keyCopies.empty());
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(ClaimSectionTest, AFaultGivesItsTextAndACrashReport) {
  deliver();
  ASSERT_NE(openSection(), nullptr);
  fill(wordsOf(genesis), escrowCode(), u"3"_s);
  keychain->failReads = true;
  const QString line = claimed();
  keychain->failReads = false;
  EXPECT_FALSE(line.isEmpty());
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"claimAccountKeyVerify"_s});
  EXPECT_EQ(heldRecord(), nullptr);
}

TEST_F(ClaimSectionTest, AScanFillsTheThreeFieldsButNeitherChoosesNorClaims) {
  deliver();
  const testing::FakeRingDevice& second = others.make(u"second"_s);
  awaited(others.enter(second, u"active"_s));
  std::optional<ScanResult> next;
  build();
  container->set(claimAccountKeyScanQrCodeOverrideProvider, ApproveDialogScanner([&next](QWidget*, const QString&) {
                   return QtFuture::makeReadyFuture(*next);
                 }));
  container->set(approveDialogScanQrCodeOverrideProvider, ApproveDialogScanner{});
  section = new ClaimAccountKeySection(*container, kUid, &window);
  section->show();
  ASSERT_TRUE(spinUntil([&] { return sectionShown<QComboBox>(u"claim-approver-device"_s) != nullptr; }, kWaitMs));
  next = ScanScanned{encodeDeviceEnrollmentQr(genesis.id, escrowCode(), 9, wordsOf(genesis))};
  section->scanCode();
  ASSERT_TRUE(spinUntil([&] { return sectionShown<QLineEdit>(u"claim-documents-floor"_s) != nullptr &&
                                     sectionShown<QLineEdit>(u"claim-documents-floor"_s)->text() == u"9"_s; },
                        kWaitMs));
  EXPECT_EQ(sectionShown<QLineEdit>(u"claim-escrow-code"_s)->text(), escrowCode());
  EXPECT_EQ(sectionShown<QLineEdit>(u"claim-approver-words"_s)->text(), wordsOf(genesis));
  EXPECT_FALSE(section->approverDeviceId().has_value());
  EXPECT_EQ(heldRecord(), nullptr);

  next = ScanScanned{u"pennyvane-fp-v1:"_s + wordsOf(genesis)};
  section->scanCode();
  EXPECT_TRUE(spinUntil(
      [&] { return section->errorText().startsWith(u"That code isn't an approver's device code."_s); }, kWaitMs));
  EXPECT_EQ(sectionShown<QLineEdit>(u"claim-documents-floor"_s)->text(), u"9"_s);
}

// This computer, active in the ring, verifies genesis.
class VerifyDeviceTest : public ApproveDialogTest {
 protected:
  VerifyDeviceTest() {
    awaited(others.enter(self.deviceId, self.boxPublicKey, self.signPublicKey, u"active"_s));
  }
  VerifyDeviceDialog* openVerify() {
    build(true);
    (void)showVerifyDeviceDialog(*container, &window, *awaited(ring->fetchDevice(genesis.id, kUid)), kUid);
    verifying = visibleVerifyDialog();
    return verifying.data();
  }
  static VerifyDeviceDialog* visibleVerifyDialog() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* found = dynamic_cast<VerifyDeviceDialog*>(top); found != nullptr && found->isVisible()) return found;
    }
    return nullptr;
  }
  template <class T = QWidget>
  T* inVerify(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (verifying == nullptr) return nullptr;
    for (T* found : verifying->findChildren<T*>(name)) {
      if (found->isVisibleTo(verifying)) return found;
    }
    return nullptr;
  }
  QString verifyLine(const QString& name) {
    auto* label = inVerify<QLabel>(name);
    return label != nullptr ? label->text() : QString();
  }
  void verifyWith(const QString& words) {
    inVerify<QLineEdit>(u"verify-device-words"_s)->setText(words);
    auto* button = inVerify<QPushButton>(u"verify-device-confirm"_s);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return verifying != nullptr && !verifying->busy(); }, kWaitMs));
  }
  bool trusted(const QString& id) {
    return awaited(TrustedDeviceRegistry(kv, sodium).isTrusted(kUid, id, genesis.sign.publicKey));
  }

  QPointer<VerifyDeviceDialog> verifying;
};

TEST_F(VerifyDeviceTest, MatchingWordsTrustTheDeviceAndOthersAreRefused) {
  ASSERT_NE(openVerify(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return inVerify<QPushButton>(u"verify-approver-scan"_s) != nullptr; }, kWaitMs));
  EXPECT_FALSE(inVerify<QPushButton>(u"verify-device-confirm"_s)->isEnabled());
  EXPECT_EQ(verifying->windowTitle(), u"Verify "_s + removalDeviceLabel(*awaited(ring->fetchDevice(genesis.id, kUid))));
  testsupport::saveScreenshot(*verifying, u"verify-device-typing"_s);

  const QString mismatch =
      u"Those words don't match that device's code. Do not proceed unless the codes are identical — try again."_s;
  const QString own = enrollmentKeysFingerprint(*sodium, self.boxPublicKey, self.signPublicKey);
  for (const QString& wrong : {own, wordsOf(newcomer)}) {
    verifyWith(wrong);
    EXPECT_EQ(verifyLine(u"verify-device-error"_s), mismatch);
    EXPECT_EQ(inVerify<QLineEdit>(u"verify-device-words"_s)->text(), wrong);
  }
  EXPECT_FALSE(trusted(genesis.id));
  testsupport::saveScreenshot(*verifying, u"verify-device-mismatch"_s);

  verifyWith(wordsOf(genesis).toUpper());
  const DeviceEnrollmentRecord record = *awaited(ring->fetchDevice(genesis.id, kUid));
  EXPECT_EQ(verifyLine(u"verify-device-success"_s),
            u"Verified. This computer now accepts the documents and changes "_s +
                ringDeviceDisplayName(record.model, record.name) + u" syncs."_s);
  EXPECT_EQ(inVerify<QLineEdit>(u"verify-device-words"_s), nullptr);
  EXPECT_EQ(inVerify<QPushButton>(u"verify-device-confirm"_s), nullptr);
  EXPECT_NE(inVerify<QPushButton>(u"verify-device-close"_s), nullptr);
  EXPECT_TRUE(trusted(genesis.id));
  testsupport::saveScreenshot(*verifying, u"verify-device-verified"_s);
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(VerifyDeviceTest, AScanFillsTheWordsOnlyFromADeviceCode) {
  std::optional<ScanResult> next;
  build(true);
  container->set(verifyApproverScanQrCodeOverrideProvider, ApproveDialogScanner([&next](QWidget*, const QString&) {
                   return QtFuture::makeReadyFuture(*next);
                 }));
  (void)showVerifyDeviceDialog(*container, &window, *awaited(ring->fetchDevice(genesis.id, kUid)), kUid);
  verifying = visibleVerifyDialog();
  ASSERT_NE(verifying, nullptr);
  ASSERT_TRUE(spinUntil([&] { return inVerify<QPushButton>(u"verify-approver-scan"_s) != nullptr; }, kWaitMs));
  next = ScanScanned{u"pennyvane-capinvite-v1:o:3:h"_s};
  verifying->scanCode();
  ASSERT_TRUE(spinUntil([&] { return inVerify<QLabel>(u"verify-device-error"_s) != nullptr; }, kWaitMs));
  EXPECT_EQ(verifyLine(u"verify-device-error"_s),
            u"That code couldn't be read. Try scanning again, or type the words instead."_s);
  next = ScanScanned{u"pennyvane-fp-v1:"_s + wordsOf(genesis)};
  verifying->scanCode();
  ASSERT_TRUE(spinUntil(
      [&] { return inVerify<QLineEdit>(u"verify-device-words"_s)->text() == wordsOf(genesis); }, kWaitMs));
  EXPECT_EQ(inVerify<QLabel>(u"verify-device-error"_s), nullptr);
  next = ScanCancelled{};
  verifying->scanCode();
  EXPECT_EQ(inVerify<QLineEdit>(u"verify-device-words"_s)->text(), wordsOf(genesis));
  EXPECT_FALSE(verifying->verified());
  EXPECT_FALSE(trusted(genesis.id));
}

TEST_F(VerifyDeviceTest, AFaultGivesItsTextAndACrashReport) {
  ASSERT_NE(openVerify(), nullptr);
  keychain->failReads = true;
  verifyWith(wordsOf(genesis));
  keychain->failReads = false;
  EXPECT_FALSE(verifyLine(u"verify-device-error"_s).isEmpty());
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"verifyApproverDevice"_s});
  EXPECT_FALSE(trusted(genesis.id));
  testsupport::saveScreenshot(*verifying, u"verify-device-failed"_s);
}

TEST_F(VerifyDeviceTest, EachRequestIsConsumedAndOpensTheDialogOnlyForAnActiveDevice) {
  build();
  QPointer<QWidget> page = new QWidget(&window);
  auto* column = new QVBoxLayout(page);
  container->set(verifyApproverRequestProvider, std::optional<QString>(genesis.id));
  column->addWidget(verifyRequestListener(*container, kUid, page));
  auto* tabs = new QTabWidget(page);
  tabs->setObjectName(u"device-enrollment-tabs"_s);
  tabs->addTab(new QWidget(tabs), u"This device"_s);
  tabs->addTab(new QWidget(tabs), u"Other devices"_s);
  column->addWidget(tabs);
  page->show();

  // The request made before the page existed.
  EXPECT_TRUE(spinUntil([&] { return visibleVerifyDialog() != nullptr; }, kWaitMs));
  EXPECT_EQ(container->read(verifyApproverRequestProvider), std::nullopt);
  EXPECT_EQ(tabs->currentIndex(), 1);
  QPointer<VerifyDeviceDialog> opened = visibleVerifyDialog();
  opened->reject();
  ASSERT_TRUE(spinUntil([&] { return opened == nullptr; }, kWaitMs));

  // Neither a device outside the ring nor a pending one opens anything.
  for (const QString& id : {u"nobody"_s, newcomer.id}) {
    tabs->setCurrentIndex(0);
    container->set(verifyApproverRequestProvider, std::optional<QString>(id));
    EXPECT_TRUE(spinUntil([&] { return !container->read(verifyApproverRequestProvider).has_value(); }, kWaitMs));
    EXPECT_EQ(tabs->currentIndex(), 1);
  }
  // The last listing has been read when a request for genesis opens the dialog again.
  container->set(verifyApproverRequestProvider, std::optional<QString>(genesis.id));
  EXPECT_TRUE(spinUntil([&] { return visibleVerifyDialog() != nullptr; }, kWaitMs));
  visibleVerifyDialog()->reject();
  EXPECT_TRUE(reporter->contexts.empty());
}

}  // namespace
}  // namespace pv
