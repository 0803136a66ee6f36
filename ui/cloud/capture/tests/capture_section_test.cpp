#include "ui/cloud/capture/capture_section.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/flows/capture/tests/capture_test_support.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/qr_reading.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/engine/state_error.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/foundation/design/app_look.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/cloud/capture/tests/capture_screen_lookups.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ContextReporter;
using testsupport::constantValue;
using testsupport::spinUntil;

const SettableProvider<std::optional<QString>> testUser(u"testCaptureUser"_s, u"owner-1"_s);
const QString kDocument = u"doc-1"_s;

// The partition record the cloud holds, a failure, or a read that waits.
class ScriptedPartitions final : public CapturePartitionTransport {
 public:
  struct Waiting {};
  std::variant<std::optional<CapturePartitionRecord>, std::exception_ptr, Waiting> answer =
      std::optional<CapturePartitionRecord>();
  mutable int reads = 0;

  QFuture<CapturePartitionGenesisBatchResult> writeGenesisBatch(std::int64_t, const QString&, const SpkEscrowWire&,
                                                                const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(CapturePartitionGenesisBatchResult::lost);
  }
  QFuture<RotatedEscrowWriteResult> writeRotatedEscrow(const QString&, const SpkEscrowWire&,
                                                       const QString&) const override {
    return QtFuture::makeReadyFuture(RotatedEscrowWriteResult::lost);
  }
  QFuture<std::optional<SpkEscrowWire>> fetchSpkEscrow(const QString&, const QString&, const QString&,
                                                       std::int64_t) const override {
    return QtFuture::makeReadyFuture(std::optional<SpkEscrowWire>());
  }
  QFuture<std::optional<CapturePartitionRecord>> fetchCapturePartition(const QString&, const QString&) const override {
    ++reads;
    using Record = std::optional<CapturePartitionRecord>;
    if (const auto* record = std::get_if<Record>(&answer)) return QtFuture::makeReadyFuture(*record);
    if (const auto* failure = std::get_if<std::exception_ptr>(&answer)) {
      return QtFuture::makeExceptionalFuture<Record>(*failure);
    }
    waiting.push_back(std::make_shared<QPromise<Record>>());
    waiting.back()->start();
    return waiting.back()->future();
  }
  mutable std::vector<std::shared_ptr<QPromise<std::optional<CapturePartitionRecord>>>> waiting;
};

// Each mint is a new invite.
class CountingInvites final : public JoinInviteTransport {
 public:
  mutable int mints = 0;
  QFuture<JoinRequestListing> listJoinRequests(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(JoinRequestListing{});
  }
  QFuture<QString> mintFreshInvite(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(u"invite-"_s + QString::number(++mints));
  }
  QFuture<void> deleteJoinRequest(const QString&, const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture();
  }
};

class CaptureSectionTest : public ::testing::Test {
 protected:
  CaptureSectionTest() {
    window.resize(760, 900);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
  }
  ~CaptureSectionTest() override { delete section.data(); }

  // The next start answers with the front of `starts`, or waits on a promise.
  using Started = std::variant<CapturePartitionStartResult, std::exception_ptr>;

  std::vector<Override> overrides() {
    std::vector<Override> all;
    all.push_back(constantValue<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    // The receipts and own-devices cards have tests of their own.
    all.push_back(constantValue<CaptureSectionSeams>(captureSectionSeamsProvider, CaptureSectionSeams{}));
    all.push_back(Override::of(currentUserUidProvider, ComputedProvider<std::optional<QString>>(
                                                           u"uid"_s, [](Ref& ref) { return ref.watch(testUser); })));
    all.push_back(constantValue<std::optional<QString>>(currentUserEmailProvider, u"ada@example.com"_s));
    all.push_back(constantValue<std::shared_ptr<const CapturePartitionTransport>>(capturePartitionTransportProvider,
                                                                             partitions));
    all.push_back(constantValue<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, nullptr));
    all.push_back(Override::of(joinInviteTransportProvider,
                               FutureProvider<std::shared_ptr<const JoinInviteTransport>>(
                                   u"invites"_s, [invites = invites](Ref&) {
                                     return std::optional(
                                         QtFuture::makeReadyFuture<std::shared_ptr<const JoinInviteTransport>>(invites));
                                   })));
    // The floor stays unread: its line shows its spinner.
    all.push_back(Override::of(documentManifestServiceProvider,
                               FutureProvider<std::shared_ptr<const DocumentManifestService>>(
                                   u"manifests"_s, [](Ref&) -> std::optional<QFuture<std::shared_ptr<const DocumentManifestService>>> {
                                     return std::nullopt;
                                   })));
    all.push_back(Override::of(enrollmentDeviceIdProvider,
                               FutureProvider<QString>(u"device"_s, [](Ref&) {
                                 return std::optional(QtFuture::makeReadyFuture(u"device-1"_s));
                               })));
    all.push_back(constantValue<CapturePartitionStart>(
        capturePartitionStartProvider, [this](StateContainer&, const QString& documentUid, const QString& ownerUid) {
          startedFor.push_back(documentUid + u'/' + ownerUid);
          if (starts.empty()) {
            pendingStart = std::make_shared<QPromise<CapturePartitionStartResult>>();
            pendingStart->start();
            return pendingStart->future();
          }
          Started next = starts.front();
          starts.pop_front();
          if (auto* failure = std::get_if<std::exception_ptr>(&next)) {
            return QtFuture::makeExceptionalFuture<CapturePartitionStartResult>(*failure);
          }
          return QtFuture::makeReadyFuture(std::get<CapturePartitionStartResult>(next));
        }));
    return all;
  }

  void open() {
    section = new CapturerLifecycleSection(*container, kDocument, &window);
    section->resize(window.size());
    section->show();
  }
  template <class T = QWidget>
  T* shown(const QString& name) {
    return testsupport::shownIn<T>(window, name);
  }
  QString text(const QString& name) { return testsupport::shownTextIn(window, name); }
  bool waitFor(const QString& name) { return testsupport::waitForShown(window, name); }
  using State = StartCaptureSection::State;
  StartCaptureSection* startCard() { return shown<StartCaptureSection>(u"capture-start-card"_s); }
  QPushButton* startButton() { return shown<QPushButton>(u"capture-start-button"_s); }
  bool startIdle() {
    return spinUntil([&] {
      if (startCard() == nullptr || startCard()->state().busy) return false;
      const State& state = startCard()->state();
      // The rebuilt card's lines are on screen.
      if (state.diagnosis) return shown(u"capture-start-diagnosis-text"_s) != nullptr;
      return startButton() != nullptr && startButton()->isEnabled() &&
             (!state.error || shown(u"capture-start-error"_s) != nullptr);
    });
  }
  // The codes ZXing reads in what the invite QR draws.
  QStringList qrCodes() {
    QLabel* qr = shown<QLabel>(u"capture-invite-qr"_s);
    if (qr == nullptr) return {};
    return readCodes(qr->grab().toImage());
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<ScriptedPartitions> partitions = std::make_shared<ScriptedPartitions>();
  std::shared_ptr<CountingInvites> invites = std::make_shared<CountingInvites>();
  std::deque<Started> starts;
  std::vector<QString> startedFor;
  std::shared_ptr<QPromise<CapturePartitionStartResult>> pendingStart;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<CapturerLifecycleSection> section;

  void SetUp() override { container = std::make_unique<StateContainer>(overrides()); }
};

// Signed out nothing is built, not even the start card; loading shows
// nothing either; a failed read is an error card; no record is the start
// card and a record the management card.
TEST_F(CaptureSectionTest, TheSectionShowsTheViewOfEachState) {
  container->set(testUser, std::optional<QString>());
  open();
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(partitions->reads, 0);
  EXPECT_TRUE(section->findChildren<QFrame*>().isEmpty());
  testsupport::saveScreenshot(window, u"capture-section-signed-out"_s);

  partitions->answer = ScriptedPartitions::Waiting{};
  container->set(testUser, std::optional<QString>(u"owner-1"_s));
  ASSERT_TRUE(spinUntil([&] { return partitions->reads == 1; }));
  EXPECT_EQ(shown(u"capture-start-card"_s), nullptr);
  EXPECT_EQ(shown(u"capture-error-card"_s), nullptr);
  EXPECT_EQ(shown(u"capture-management"_s), nullptr);

  partitions->waiting.back()->setException(std::make_exception_ptr(StateError("offline")));
  partitions->waiting.back()->finish();
  ASSERT_TRUE(waitFor(u"capture-error-card"_s));
  EXPECT_EQ(text(u"capture-error-text"_s), u"Could not load capture-partition state: Bad state: offline"_s);
  EXPECT_EQ(shown<QLabel>(u"capture-error-text"_s)->foregroundRole(), QPalette::BrightText);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"capturePartitionRecord"_s});
  testsupport::saveScreenshot(window, u"capture-section-record-failed"_s);

  partitions->answer = std::optional<CapturePartitionRecord>();
  refreshCapturePartitionRecord(*container, {kDocument, u"owner-1"_s});
  ASSERT_TRUE(waitFor(u"capture-start-card"_s));
  EXPECT_EQ(text(u"capture-start-title"_s), u"Capture devices"_s);
  EXPECT_EQ(text(u"capture-start-text"_s), u"Set up shared capture to let other devices add receipts to this document "
                                           u"without access to your ledger."_s);
  EXPECT_EQ(startButton()->text(), u"Start shared capture"_s);
  EXPECT_TRUE(startButton()->isEnabled());
  testsupport::saveScreenshot(window, u"capture-section-start"_s);

  partitions->answer = std::optional<CapturePartitionRecord>(CapturePartitionRecord{u"part-7"_s});
  refreshCapturePartitionRecord(*container, {kDocument, u"owner-1"_s});
  ASSERT_TRUE(waitFor(u"capture-management"_s));
  EXPECT_EQ(shown(u"capture-start-card"_s), nullptr);
  EXPECT_EQ(text(u"capture-owner-uid"_s), u"owner-1"_s);
  EXPECT_EQ(text(u"capture-handoff-code"_s), u"pennyvane-cappart-v1:doc-1:part-7"_s);
  EXPECT_TRUE(waitFor(u"capture-floor-loading"_s));
  testsupport::saveScreenshot(window, u"capture-section-management"_s);

  container->set(testUser, std::optional<QString>());
  ASSERT_TRUE(spinUntil([&] { return shown(u"capture-management"_s) == nullptr; }));
  EXPECT_TRUE(section->findChildren<QFrame*>().isEmpty());
}

// Each start result is told in its words, or turns into the management card.
TEST_F(CaptureSectionTest, EachStartOutcomeIsToldInPlace) {
  struct Row {
    const char* name;
    Started started;
    std::optional<QString> error;
    std::optional<QString> diagnosis;
  };
  const std::vector<Row> rows{
      {"not synced", CapturePartitionPreconditionFailed{CapturePartitionPrecondition::documentNotSyncEnabled},
       u"Enable cloud sync for this document first."_s, {}},
      {"not bound", CapturePartitionPreconditionFailed{CapturePartitionPrecondition::documentBindingMismatch},
       u"This copy of the document is not bound for sync — re-materialize it first."_s, {}},
      {"not active", CapturePartitionPreconditionFailed{CapturePartitionPrecondition::deviceNotActive},
       u"This device is not an active sync device yet."_s, {}},
      {"no key", CapturePartitionPreconditionFailed{CapturePartitionPrecondition::dekNotHeld},
       u"This device does not hold this document's encryption key yet."_s, {}},
      {"incomplete", CapturePartitionGenesisIncomplete{},
       u"Still finishing setup on another device — try again in a moment."_s, {}},
      {"failed", std::make_exception_ptr(StateError("no document is open")),
       u"Could not start shared capture: Bad state: no document is open"_s, {}},
      {"forged", CapturePartitionDiagnosis{CapturePartitionDiagnosisReason::forged, u"dev-9"_s, true}, {},
       u"Shared capture for this document could not be verified — the signing device's key does not match what it "
       u"produced. Contact support before trusting any capture from this device."_s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    delete section.data();
    reporter->contexts.clear();
    starts.push_back(row.started);
    open();
    ASSERT_TRUE(waitFor(u"capture-start-button"_s));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(startIdle());
    EXPECT_EQ(startCard()->state().error, row.error);
    EXPECT_EQ(startCard()->state().diagnosis, row.diagnosis);
    if (row.error) {
      EXPECT_EQ(text(u"capture-start-error"_s), *row.error);
      EXPECT_TRUE(startButton()->isEnabled());
    }
    if (row.diagnosis) {
      // The diagnosis takes the button's place for the rest of the card's life.
      EXPECT_EQ(text(u"capture-start-diagnosis-text"_s), *row.diagnosis);
      EXPECT_EQ(startButton(), nullptr);
      EXPECT_EQ(shown(u"capture-start-error"_s), nullptr);
    }
    const bool failed = std::holds_alternative<std::exception_ptr>(row.started);
    EXPECT_EQ(reporter->contexts, failed ? std::vector<QString>{u"startCapturePartition"_s} : std::vector<QString>{});
    testsupport::saveScreenshot(window, u"capture-start-"_s + QString::fromLatin1(row.name).replace(u' ', u'-'));
  }
  EXPECT_EQ(startedFor.size(), rows.size());
  EXPECT_EQ(startedFor.front(), u"doc-1/owner-1"_s);
}

// A press while busy does nothing; pressing again after a failure clears
// its line; a minted or adopted partition says nothing and the management
// card follows once the record is read.
TEST_F(CaptureSectionTest, AStartThatSucceedsIsFollowedByTheManagementCard) {
  for (const CapturePartitionStartResult& result :
       {CapturePartitionStartResult(CapturePartitionMinted{u"part-1"_s, 1}),
        CapturePartitionStartResult(CapturePartitionAdopted{3, u"part-1"_s})}) {
    delete section.data();
    partitions->answer = std::optional<CapturePartitionRecord>();
    starts.push_back(CapturePartitionGenesisIncomplete{});
    open();
    ASSERT_TRUE(waitFor(u"capture-start-button"_s));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(startIdle());
    ASSERT_TRUE(startCard()->state().error.has_value());

    const std::size_t before = startedFor.size();
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return startButton() != nullptr && startButton()->text() == u"Starting…"_s; }));
    EXPECT_TRUE(startCard()->state().busy);
    EXPECT_FALSE(startCard()->state().error.has_value());
    EXPECT_EQ(shown(u"capture-start-error"_s), nullptr);
    EXPECT_FALSE(startButton()->isEnabled());
    testsupport::saveScreenshot(window, u"capture-start-busy"_s);
    startCard()->start();
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(startedFor.size(), before + 1);

    partitions->answer = std::optional<CapturePartitionRecord>(CapturePartitionRecord{u"part-1"_s});
    const int reads = partitions->reads;
    pendingStart->addResult(result);
    pendingStart->finish();
    ASSERT_TRUE(waitFor(u"capture-management"_s));
    EXPECT_EQ(partitions->reads, reads + 1);
    EXPECT_TRUE(reporter->contexts.empty());
  }
}

// Leaving the tab during a start drops its card; a failure is still
// reported.
TEST_F(CaptureSectionTest, LeavingDuringAStartStillReportsItsFailure) {
  open();
  ASSERT_TRUE(waitFor(u"capture-start-button"_s));
  QTest::mouseClick(startButton(), Qt::LeftButton);
  ASSERT_NE(pendingStart, nullptr);
  QPointer<StartCaptureSection> card = startCard();
  section->hide();
  ASSERT_TRUE(spinUntil([&] { return card.isNull(); }));
  pendingStart->setException(std::make_exception_ptr(StateError("boom")));
  pendingStart->finish();
  ASSERT_TRUE(spinUntil([&] { return !reporter->contexts.empty(); }));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"startCapturePartition"_s});
  // Back on the tab, the card starts afresh.
  section->show();
  ASSERT_TRUE(waitFor(u"capture-start-button"_s));
  EXPECT_TRUE(startButton()->isEnabled());
  EXPECT_EQ(shown(u"capture-start-error"_s), nullptr);
}

// The QR carries the owner, the handoff code and the minted invite; the
// floor field stays empty while the floor loads. Returning to the card
// mints a new invite.
TEST_F(CaptureSectionTest, TheInviteQrDecodesToTheShareBlocksValues) {
  partitions->answer = std::optional<CapturePartitionRecord>(CapturePartitionRecord{u"part-7"_s});
  open();
  ASSERT_TRUE(waitFor(u"capture-invite-qr"_s));
  const QString handoff = CapturerPartitionHandoffCode{kDocument, u"part-7"_s}.encode();
  ASSERT_TRUE(spinUntil([&] { return qrCodes().contains(captureInviteQrData(std::nullopt, handoff, u"invite-1"_s, u"owner-1"_s)); }));
  EXPECT_EQ(qrCodes(), QStringList{u"pennyvane-capinvite-v1:owner-1::pennyvane-cappart-v1%3Adoc-1%3Apart-7:invite-1"_s});
  QLabel* qr = shown<QLabel>(u"capture-invite-qr"_s);
  EXPECT_EQ(qr->size(), QSize(CaptureInviteQrBlock::kQrSize, CaptureInviteQrBlock::kQrSize));
  EXPECT_EQ(qr->accessibleName(), u"QR code to invite a capture device"_s);
  EXPECT_EQ(text(u"capture-invite-qr-caption"_s), u"Scan this with the phone that will capture receipts."_s);
  EXPECT_EQ(invites->mints, 1);

  // Leaving the tab lets the invite go; coming back mints a new one.
  section->hide();
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_FALSE(container->holds(joinInviteProvider, CapturePartitionKey{kDocument, u"owner-1"_s, u"part-7"_s}));
  section->show();
  ASSERT_TRUE(spinUntil([&] { return invites->mints == 2; }));
  ASSERT_TRUE(spinUntil([&] { return !qrCodes().isEmpty() && qrCodes().front().endsWith(u":invite-2"_s); }));
  // Nothing mints again while the card stays on screen.
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(invites->mints, 2);
}

// A recorded floor goes into the QR; the QR is drawn whatever the invite.
TEST_F(CaptureSectionTest, TheQrBlockDrawsAnyInviteText) {
  const QString handoff = CapturerPartitionHandoffCode{kDocument, u"part-7"_s}.encode();
  for (const QString& data : {captureInviteQrData(DocumentsFloorRecorded{12}, handoff, u"invite-9"_s, u"owner-1"_s),
                              captureInviteQrData(std::nullopt, handoff, std::nullopt, u"owner-1"_s)}) {
    auto* block = new CaptureInviteQrBlock(data, &window);
    block->show();
    auto* qr = block->findChild<QLabel*>(u"capture-invite-qr"_s);
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(readCodes(qr->grab().toImage()), QStringList{data});
    testsupport::saveScreenshot(*block, u"capture-invite-qr"_s);
    delete block;
  }
}

TEST_F(CaptureSectionTest, EachFloorStateHasItsLine) {
  const QString unseeded = u"⚠ Documents floor unseeded — verify a device first."_s;
  struct Row {
    const char* name;
    AsyncValue<DocumentsFloorDisplayState> floor;
    QString line;
    bool errorColour;
  };
  const std::vector<Row> rows{
      {"failed", AsyncValue<DocumentsFloorDisplayState>::failure(std::make_exception_ptr(StateError("offline"))),
       u"Could not read documents floor: Bad state: offline"_s, true},
      {"not synced", AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorNotYetSynced{}),
       u"Sync once to record a documents floor."_s, false},
      {"none yet", AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorNoneYet{}),
       u"No documents floor recorded yet."_s, false},
      {"needs anchor", AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorNeedsAnchor{}), unseeded, false},
      {"unanchored", AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorUnanchored{}), unseeded, true},
      {"recorded", AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorRecorded{12}),
       u"Documents floor: 12"_s, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* line = documentsFloorLine(row.floor, {}, &window);
    line->show();
    auto* label = line->objectName() == u"capture-floor-line"_s ? qobject_cast<QLabel*>(line)
                                                                 : line->findChild<QLabel*>(u"capture-floor-line"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), row.line);
    EXPECT_EQ(label->foregroundRole() == QPalette::BrightText, row.errorColour);
    EXPECT_EQ(line->findChild<QToolButton*>(u"copy-documents-floor"_s) != nullptr, row.floor.hasData() &&
              std::holds_alternative<DocumentsFloorRecorded>(row.floor.value()));
    delete line;
  }
  QWidget* loading = documentsFloorLine(AsyncValue<DocumentsFloorDisplayState>::loading(), {}, &window);
  EXPECT_EQ(loading->objectName(), u"capture-floor-loading"_s);
  EXPECT_EQ(loading->size(), QSize(14, 14));
  delete loading;
}

// Copying the floor places its decimal text and says so.
TEST_F(CaptureSectionTest, CopyingTheFloorPutsItsVersionOnTheClipboard) {
  QGuiApplication::clipboard()->setText(u"before"_s);
  QWidget* line =
      documentsFloorLine(AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorRecorded{12}), {}, &window);
  line->show();
  auto* copy = line->findChild<QToolButton*>(u"copy-documents-floor"_s);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->toolTip(), u"Copy documents floor"_s);
  EXPECT_EQ(copy->accessibleName(), u"Copy documents floor"_s);
  EXPECT_GE(copy->minimumSize().width(), 28);
  EXPECT_EQ(copy->iconSize(), QSize(16, 16));
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"12"_s);
  ASSERT_TRUE(spinUntil([&] { return snackBars->current() != nullptr; }));
  EXPECT_EQ(snackBars->current()->content().message, u"Copied."_s);
  EXPECT_EQ(snackBars->current()->content().duration, std::chrono::milliseconds(4000));
  testsupport::saveScreenshot(window, u"capture-floor-copied"_s);
  delete line;
}

// Without a signer there is nothing to clear; with one, only a yes clears.
TEST_F(CaptureSectionTest, AForgedFloorClearsItsSignerOnlyOnAYes) {
  std::vector<QString> cleared;
  const ForgedFloorContinuePrompt::Clear clear = [&](const QString& signer) {
    cleared.push_back(signer);
    return QtFuture::makeReadyFuture();
  };
  QWidget* unknown =
      documentsFloorLine(AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorForged{std::nullopt}), clear, &window);
  unknown->show();
  EXPECT_EQ(unknown->objectName(), u"forged-floor-prompt"_s);
  EXPECT_EQ(unknown->findChild<QPushButton*>(u"forged-floor-clear"_s), nullptr);
  EXPECT_TRUE(unknown->findChild<QLabel*>(u"forged-floor-alarm"_s)->text().startsWith(
      u"⚠ This account's documents floor cannot be verified"_s));
  delete unknown;

  QWidget* known =
      documentsFloorLine(AsyncValue<DocumentsFloorDisplayState>::data(DocumentsFloorForged{u"dev-9"_s}), clear, &window);
  known->resize(500, 200);
  known->show();
  testsupport::saveScreenshot(*known, u"capture-floor-forged"_s);
  auto* button = known->findChild<QPushButton*>(u"forged-floor-clear"_s);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), u"Clear this device's stale trust record…"_s);
  const auto answer = [&](const char* choice) {
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<QDialog> dialog;
    ASSERT_TRUE(spinUntil([&] {
      dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      return !dialog.isNull();
    }));
    EXPECT_EQ(dialog->objectName(), u"forged-floor-clear-dialog"_s);
    if (choice == nullptr) {
      dialog->reject();
    } else {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(choice)), Qt::LeftButton);
    }
    ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    ASSERT_TRUE(testsupport::passPostedEvents());
  };
  answer(nullptr);
  answer("forged-floor-clear-cancel");
  EXPECT_TRUE(cleared.empty());
  answer("forged-floor-clear-accept");
  EXPECT_EQ(cleared, std::vector<QString>{u"dev-9"_s});
  delete known;
}

}  // namespace
}  // namespace pv
