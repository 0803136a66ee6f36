#include "ui/cloud/capture/capturer_management_section.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/flows/capture/tests/capture_test_support.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_device_operations.h"
#include "cloud/blobs/capture_partition_state.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/capture/capturer_approval_wizard.h"
#include "ui/foundation/design/app_look.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ContextReporter;
using testsupport::constantValue;
using testsupport::readyValue;
using testsupport::MemoryKeychainStore;
using testsupport::spinUntil;

const CapturePartitionKey kKey{u"doc-1"_s, u"owner-1"_s, u"part-1"_s};
const QString kIsolate = QString(QChar(0x2068));
const QString kPop = QString(QChar(0x2069));

class Grants final : public SpkGrantTransport {
 public:
  QFuture<void> createGrant(const QString&, const std::optional<QString>&, const QString&, const SpkGrant&,
                            const QString&, const QString&, const QString&) const override {
    throw std::logic_error("not granted here");
  }
  QFuture<SpkGrantRevokeResult> revokeAndReissue(const QString&, const QString&, const QString&,
                                                 const QList<SpkGrantReissueEntry>&, const std::set<QString>&,
                                                 const std::set<SpkGrantDeviceRef>&) const override {
    throw std::logic_error("not revoked here");
  }
  QFuture<QList<SpkGrantEntry>> listGrants(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture<QList<SpkGrantEntry>>(QList<SpkGrantEntry>(entries));
  }
  QList<SpkGrantEntry> entries;
};

class Invites final : public JoinInviteTransport {
 public:
  QFuture<JoinRequestListing> listJoinRequests(const QString&, const QString&, const QString&) const override {
    ++lists;
    return QtFuture::makeReadyFuture(JoinRequestListing{requests, {}});
  }
  QFuture<QString> mintFreshInvite(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(u"invite-1"_s);
  }
  QFuture<void> deleteJoinRequest(const QString&, const QString& requestId, const QString&,
                                  const QString&) const override {
    deleted.push_back(requestId);
    if (failDelete) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("offline")));
    return QtFuture::makeReadyFuture();
  }
  QList<JoinRequestEntry> requests;
  bool failDelete = false;
  mutable int lists = 0;
  mutable std::vector<QString> deleted;
};

struct Calls {
  std::deque<CapturerApprovalResult> resumedApprovals;
  std::deque<CapturerRevokeResult> resumedRevokes;
  std::deque<std::variant<CapturePartitionStartResult, std::exception_ptr>> prepares;
  int revokeResumes = 0;
  // Run when a resume ends, as the grant service clears its marker.
  std::function<void()> onResume;
};

SpkGrantEntry grantFor(const QString& uid, const QByteArray& key, std::optional<QString> email,
                       std::optional<QString> deviceName) {
  SpkGrantEntry entry;
  entry.granteeUid = uid;
  entry.grant.granteeDevicePubKey = key;
  entry.grant.grantType = SpkGrantType::capturer;
  entry.email = std::move(email);
  entry.deviceName = std::move(deviceName);
  return entry;
}

class CapturerManagementSectionTest : public ::testing::Test {
 protected:
  CapturerManagementSectionTest() {
    testsupport::ensureApplication();
    window.resize(760, 1000);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
    CaptureDeviceOperations operations;
    operations.resumeApproval = [calls = calls](StateContainer&, const CapturePartitionKey&,
                                                const PendingCaptureRotation&) {
      if (calls->resumedApprovals.empty()) {
        return QtFuture::makeExceptionalFuture<CapturerApprovalResult>(
            std::make_exception_ptr(std::runtime_error("grant service gone")));
      }
      CapturerApprovalResult next = calls->resumedApprovals.front();
      calls->resumedApprovals.pop_front();
      if (calls->onResume) calls->onResume();
      return QtFuture::makeReadyFuture(next);
    };
    operations.resumeRevoke = [calls = calls](StateContainer&, const CapturePartitionKey&,
                                              const PendingCaptureRotation&) {
      ++calls->revokeResumes;
      CapturerRevokeResult next = calls->resumedRevokes.front();
      calls->resumedRevokes.pop_front();
      if (calls->onResume) calls->onResume();
      return QtFuture::makeReadyFuture(next);
    };
    operations.prepare = [calls = calls](StateContainer&, const CaptureDocumentKey&) {
      auto next = calls->prepares.front();
      calls->prepares.pop_front();
      if (auto* failure = std::get_if<std::exception_ptr>(&next)) {
        return QtFuture::makeExceptionalFuture<CapturerApprovalPreparation>(*failure);
      }
      return QtFuture::makeReadyFuture(
          CapturerApprovalPreparation{std::get<CapturePartitionStartResult>(next), u"device-1"_s, {}});
    };
    container = std::make_unique<StateContainer>(std::vector<Override>{
        constantValue<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter),
        constantValue<std::optional<QString>>(currentUserUidProvider, kKey.ownerUid),
        constantValue<std::optional<QString>>(currentUserEmailProvider, u"ada@example.com"_s),
        constantValue<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, nullptr),
        readyValue<std::shared_ptr<const Sodium>>(sodiumProvider, sodium),
        readyValue<QString>(enrollmentDeviceIdProvider, u"device-1"_s),
        readyValue<std::shared_ptr<const JoinInviteTransport>>(joinInviteTransportProvider, invites),
        constantValue<std::shared_ptr<const SpkGrantTransport>>(spkGrantTransportProvider, grants),
        constantValue<std::shared_ptr<const KeychainCapturePartitionKeyStore>>(capturePartitionKeyStoreProvider, keys),
        constantValue<CapturerListReadOverride>(capturerListReadOverrideProvider,
                                           [this](const QString&, const QString&, const QString&) {
                                             return QtFuture::makeReadyFuture(list);
                                           }),
        Override::of(documentManifestServiceProvider,
                     FutureProvider<std::shared_ptr<const DocumentManifestService>>(
                         u"manifests"_s,
                         [](Ref&) -> std::optional<QFuture<std::shared_ptr<const DocumentManifestService>>> {
                           return std::nullopt;
                         })),
        constantValue<CaptureDeviceOperations>(captureDeviceOperationsProvider, operations),
        readyValue<bool>(capturerApprovalCameraAvailableProvider, false),
    });
  }
  ~CapturerManagementSectionTest() override { delete card.data(); }

  void open() {
    card = new CapturerManagementSection(*container, kKey, &window);
    card->resize(740, 980);
    card->show();
  }
  std::vector<QString> texts(const QString& name, QWidget* in = nullptr) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QString> all;
    for (QLabel* label : (in != nullptr ? in : card.data())->findChildren<QLabel*>(name)) {
      if (label->isVisibleTo(card)) all.push_back(label->text());
    }
    return all;
  }
  QWidget* shown(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : card->findChildren<QWidget*>(name)) {
      if (widget->isVisibleTo(card)) return widget;
    }
    return nullptr;
  }
  QPushButton* button(const QString& name) { return qobject_cast<QPushButton*>(shown(name)); }
  // The section builds its banner anew as it reads the marker again: waits
  // for the button shown now and clicks it.
  void clickShown(const QString& name) {
    ASSERT_TRUE(spinUntil([&] { return button(name) != nullptr; })) << name.toStdString();
    QTest::mouseClick(button(name), Qt::LeftButton);
  }
  void writeMarker(PendingCaptureRotationReason reason, const char* reissue = nullptr) {
    PendingCaptureRotation marker;
    marker.reason = reason;
    if (reissue != nullptr) marker.reissueRequest = std::make_shared<const OrderedJson>(OrderedJson::parse(reissue));
    (void)keys->writePendingRevokeRotation(kKey.ownerUid, kKey.documentUid, kKey.partitionId, marker);
  }
  void clearMarker() {
    (void)keys->clearPendingRevokeRotation(kKey.ownerUid, kKey.documentUid, kKey.partitionId);
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<Invites> invites = std::make_shared<Invites>();
  std::shared_ptr<Grants> grants = std::make_shared<Grants>();
  std::shared_ptr<MemoryKeychainStore> keychain = std::make_shared<MemoryKeychainStore>();
  std::shared_ptr<const KeychainCapturePartitionKeyStore> keys =
      std::make_shared<const KeychainCapturePartitionKeyStore>(keychain);
  CapturerListRead list = CapturerListVerified{1, {}};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<CapturerManagementSection> card;
};

// Listed rows by their keys and lines, the shared-name and removed lines,
// the unlisted block, and join requests titled by cleaned reported names.
TEST_F(CapturerManagementSectionTest, RowsShowTheirKeysAndLines) {
  const QByteArray kitchen(32, 'a');
  const QByteArray hall(32, 'b');
  const QByteArray nameless(32, 'c');
  const QByteArray stray(32, 'd');
  list = CapturerListVerified{1,
                              {{u"g-1"_s, kitchen, u"Kitchen Phone"_s},
                               {u"g-2"_s, hall, u"kitchen   phone "_s},
                               {u"g-3"_s, nameless, QString()}}};
  SpkGrantEntry live = grantFor(u"g-1"_s, kitchen, u"ada@exa\u202Emple.com"_s, std::nullopt);
  SpkGrantEntry revoked = grantFor(u"g-2"_s, hall, std::nullopt, std::nullopt);
  revoked.grant.revokedAtMillis = 5;
  grants->entries = {live, revoked, grantFor(u"g-9"_s, stray, std::nullopt, u"Old\nphone"_s)};
  invites->requests = {JoinRequestEntry{u"req-1"_s, QByteArray(32, 'r'), u"Pixel\u202E"_s, u"bo@example.com"_s},
                       JoinRequestEntry{u"req-2"_s, QByteArray(32, 's'), std::nullopt, std::nullopt}};
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-devices"_s) != nullptr && shown(u"capturer-requests"_s); }));

  const QString kitchenId = captureDeviceIdFromPubKey(*sodium, kitchen);
  const QString hallId = captureDeviceIdFromPubKey(*sodium, hall);
  const QString namelessId = captureDeviceIdFromPubKey(*sodium, nameless);
  QWidget* first = shown(u"listed-capturer-"_s + kitchenId);
  QWidget* second = shown(u"listed-capturer-"_s + hallId);
  QWidget* third = shown(u"listed-capturer-"_s + namelessId);
  ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
  EXPECT_EQ(texts(u"listed-capturer-title"_s, first), std::vector<QString>{kIsolate + u"Kitchen Phone"_s + kPop});
  EXPECT_EQ(texts(u"listed-capturer-words"_s, first),
            std::vector<QString>{u"Words: "_s + capturerKeyWords(*sodium, kitchen) + u" …"_s});
  EXPECT_EQ(texts(u"listed-capturer-account"_s, first),
            std::vector<QString>{u"Account (as reported): "_s + kIsolate + u"ada@example.com"_s + kPop});
  const std::vector<QString> sharedLine{u"Two devices have this name — check their words."_s};
  EXPECT_EQ(texts(u"listed-capturer-shared-name"_s, first), sharedLine);
  EXPECT_EQ(texts(u"listed-capturer-shared-name"_s, second), sharedLine);
  EXPECT_TRUE(texts(u"listed-capturer-removed"_s, first).empty());
  EXPECT_EQ(texts(u"listed-capturer-removed"_s, second).size(), 1u);
  EXPECT_TRUE(texts(u"listed-capturer-account"_s, second).empty());
  EXPECT_EQ(texts(u"listed-capturer-title"_s, third), std::vector<QString>{u"Unnamed capture device"_s});
  EXPECT_TRUE(texts(u"listed-capturer-shared-name"_s, third).empty());
  EXPECT_EQ(card->findChildren<QPushButton*>(u"listed-capturer-revoke"_s).size(), 3);

  QWidget* unlisted = shown(u"unlisted-capturer-"_s + captureDeviceIdFromPubKey(*sodium, stray));
  ASSERT_NE(unlisted, nullptr);
  EXPECT_EQ(texts(u"unlisted-capturer-title"_s, unlisted), std::vector<QString>{kIsolate + u"Old phone"_s + kPop});
  EXPECT_EQ(texts(u"unlisted-capturers-title"_s), std::vector<QString>{u"Not on your approved list"_s});

  EXPECT_EQ(texts(u"join-request-title"_s),
            (std::vector<QString>{kIsolate + u"bo@example.com / Pixel"_s + kPop, u"an unnamed capture device"_s}));
  testsupport::saveScreenshot(*card, u"capturer-card-listed"_s);
}

TEST_F(CapturerManagementSectionTest, EmptyAndUncheckableListsSayWhy) {
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-devices-none"_s) != nullptr; }));
  EXPECT_EQ(texts(u"capturer-devices-none"_s), std::vector<QString>{u"No capture devices yet."_s});
  EXPECT_EQ(shown(u"capturer-requests"_s), nullptr);
  testsupport::saveScreenshot(*card, u"capturer-card-empty"_s);

  list = CapturerListUncheckable{1};
  QTest::mouseClick(card->findChild<QToolButton*>(u"capturer-card-refresh"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-card-uncheckable"_s) != nullptr; }));

  // Only unlisted devices: their block, and no "No capture devices yet."
  list = CapturerListVerified{1, {}};
  grants->entries = {grantFor(u"g-9"_s, QByteArray(32, 'd'), std::nullopt, std::nullopt)};
  refreshActiveCapturers(*container, kKey);
  ASSERT_TRUE(spinUntil([&] { return shown(u"unlisted-capturers-title"_s) != nullptr; }));
  EXPECT_EQ(shown(u"capturer-devices-none"_s), nullptr);
}

// The add banner comes with an unfinished approval and goes once finishing
// it cleared the marker; a resume with nothing to finish says so.
TEST_F(CapturerManagementSectionTest, TheAddBannerFollowsThePendingRotation) {
  writeMarker(PendingCaptureRotationReason::capturerApprove);
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-add-banner"_s) != nullptr; }));
  EXPECT_EQ(shown(u"capturer-revoke-banner"_s), nullptr);
  testsupport::saveScreenshot(*card, u"capturer-card-add-banner"_s);

  calls->resumedApprovals = {CapturerApprovalNothingToFinish{}};
  QTest::mouseClick(button(u"capturer-finish-adding"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return isShowingFailureSnackBar(
        *snackBars, u"Nothing is waiting to be finished — this approval may already be complete."_s);
  }));
  EXPECT_FALSE(card->state().finishingAdd);
  EXPECT_NE(shown(u"capturer-add-banner"_s), nullptr);
  hideFailureSnackBar(*snackBars, u"Nothing is waiting to be finished — this approval may already be complete."_s);

  calls->resumedApprovals = {CapturerApproved{}};
  calls->onResume = [this] { clearMarker(); };
  QTest::mouseClick(button(u"capturer-finish-adding"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-add-banner"_s) == nullptr; }));
  EXPECT_FALSE(isShowingFailureSnackBar(*snackBars));
  EXPECT_TRUE(reporter->contexts.empty());

  // A thrown resume is reported and told.
  calls->onResume = nullptr;
  writeMarker(PendingCaptureRotationReason::capturerApprove);
  refreshPendingCaptureRotation(*container, kKey);
  ASSERT_TRUE(spinUntil([&] { return button(u"capturer-finish-adding"_s) != nullptr; }));
  QTest::mouseClick(button(u"capturer-finish-adding"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return isShowingFailureSnackBar(*snackBars, u"Could not finish adding this capture device. Try again in a moment."_s);
  }));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"finishAddingCapturer"_s});
  EXPECT_FALSE(card->state().finishingAdd);
}

// The revoke banner: a marker without a device to revoke does nothing; a
// second grant conflict is told; a finished revoke takes the banner away
// and tells of the others it revoked.
TEST_F(CapturerManagementSectionTest, TheRevokeBannerFinishesOrSaysItCouldNot) {
  writeMarker(PendingCaptureRotationReason::capturerRevoke, R"({"reissuedGrants":[]})");
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-revoke-banner"_s) != nullptr; }));
  testsupport::saveScreenshot(*card, u"capturer-card-revoke-banner"_s);
  clickShown(u"capturer-finish-revoking"_s);
  EXPECT_FALSE(card->state().finishingRevoke);
  EXPECT_EQ(calls->revokeResumes, 0);

  writeMarker(PendingCaptureRotationReason::capturerRevoke, R"({"reissuedGrants":[],"revokeUid":"g-1"})");
  const QPointer<QWidget> before = shown(u"capturer-revoke-banner"_s);
  refreshPendingCaptureRotation(*container, kKey);
  // The banner is built anew for the marker read again.
  ASSERT_TRUE(spinUntil([&] {
    QWidget* now = shown(u"capturer-revoke-banner"_s);
    return now != nullptr && now != before.data();
  }));
  calls->resumedRevokes = {CapturerRevokeGrantConflictRetry{}, CapturerRevokeGrantConflictRetry{}};
  clickShown(u"capturer-finish-revoking"_s);
  ASSERT_TRUE(spinUntil(
      [&] { return isShowingFailureSnackBar(*snackBars, u"Still could not finish — try again shortly."_s); }));
  EXPECT_EQ(calls->revokeResumes, 2);
  hideFailureSnackBar(*snackBars, u"Still could not finish — try again shortly."_s);

  calls->resumedRevokes = {CapturerRevokeWritten{{u"g-5"_s}, {}}};
  calls->onResume = [this] { clearMarker(); };
  ASSERT_TRUE(spinUntil([&] { return !card->state().finishingRevoke; }));
  clickShown(u"capturer-finish-revoking"_s);
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-revoke-banner"_s) == nullptr; }));
  EXPECT_TRUE(isShowingFailureSnackBar(
      *snackBars, u"Finished. 1 other capture device also had to be revoked — its approval could not be verified. "
                  u"Re-approve it from \"Add a capture device\" if it should still have access."_s));
}

// A preparation that cannot open the wizard leaves its line under the add
// button; a thrown one is reported too.
TEST_F(CapturerManagementSectionTest, AFailedPreparationIsToldUnderTheButton) {
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"capturer-devices-none"_s) != nullptr; }));
  calls->prepares = {CapturePartitionStartResult{CapturePartitionGenesisIncomplete{}},
                     std::make_exception_ptr(std::runtime_error("no key"))};
  QTest::mouseClick(card->findChild<QPushButton*>(u"capturer-add"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !card->state().preparing && card->state().error; }));
  EXPECT_EQ(texts(u"capturer-add-error"_s),
            std::vector<QString>{u"Still finishing setup on another device — try again in a moment."_s});
  testsupport::saveScreenshot(*card, u"capturer-card-error"_s);
  QTest::mouseClick(card->findChild<QPushButton*>(u"capturer-add"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !card->state().preparing && !reporter->contexts.empty(); }));
  EXPECT_EQ(card->state().error, std::optional<QString>(u"Could not resolve this partition's key: no key"_s));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"resolveSpkForApproval"_s});
}

// Dismissing a request deletes it and lists again; a failed delete leaves
// the list as it is.
TEST_F(CapturerManagementSectionTest, DismissingAJoinRequest) {
  invites->requests = {JoinRequestEntry{u"req-1"_s, QByteArray(32, 'r'), u"Pixel"_s, std::nullopt}};
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"join-request-req-1"_s) != nullptr; }));
  const int listed = invites->lists;
  invites->failDelete = true;
  QTest::mouseClick(card->findChild<QToolButton*>(u"join-request-dismiss"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return invites->deleted.size() == 1; }));
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(invites->lists, listed);
  EXPECT_NE(shown(u"join-request-req-1"_s), nullptr);

  invites->failDelete = false;
  invites->requests.clear();
  QTest::mouseClick(card->findChild<QToolButton*>(u"join-request-dismiss"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shown(u"join-request-req-1"_s) == nullptr; }));
  EXPECT_EQ(invites->deleted, (std::vector<QString>{u"req-1"_s, u"req-1"_s}));
}

// A tapped join request opens the wizard at its compare step; closing it
// without approving still deletes the request and lists again.
TEST_F(CapturerManagementSectionTest, AJoinRequestOpensTheWizardAndIsDeletedAfter) {
  const QByteArray key(32, 'r');
  invites->requests = {JoinRequestEntry{u"req-1"_s, key, u"Pixel"_s, u"bo@example.com"_s}};
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(u"join-request-req-1"_s) != nullptr; }));
  calls->prepares = {CapturePartitionStartResult{CapturePartitionAdopted{1, kKey.partitionId}}};
  QTest::mouseClick(shown(u"join-request-req-1"_s), Qt::LeftButton, {}, QPoint(1, 1));
  QPointer<CapturerApprovalWizardPage> page;
  ASSERT_TRUE(spinUntil([&] {
    page = window.findChild<CapturerApprovalWizardPage*>();
    return !page.isNull() && page->step() == 2;
  }));
  EXPECT_TRUE(card->state().preparing);
  EXPECT_EQ(button(u"capturer-add"_s)->text(), u"Preparing…"_s);
  EXPECT_FALSE(button(u"capturer-add"_s)->isEnabled());
  ASSERT_TRUE(page->candidate().has_value());
  EXPECT_EQ(page->candidate()->granteeUid, u"req-1"_s);
  EXPECT_EQ(page->candidate()->devicePubKey, key);
  EXPECT_EQ(page->candidate()->suggestedName, std::optional<QString>(u"Pixel"_s));
  const int listed = invites->lists;
  invites->requests.clear();
  page->reject();
  ASSERT_TRUE(spinUntil([&] { return !card->state().preparing; }));
  EXPECT_EQ(invites->deleted, std::vector<QString>{u"req-1"_s});
  ASSERT_TRUE(spinUntil([&] { return invites->lists > listed && shown(u"join-request-req-1"_s) == nullptr; }));
  EXPECT_FALSE(card->state().error.has_value());
}

}  // namespace
}  // namespace pv
