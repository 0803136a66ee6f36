#include "ui/cloud/capture/capturer_approval_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/flows/capture/tests/capture_test_support.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_device_operations.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "ui/foundation/design/app_look.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ContextReporter;
using testsupport::constantValue;
using testsupport::readyValue;
using testsupport::spinUntil;

const QString kIsolate = QString(QChar(0x2068));
const QString kPop = QString(QChar(0x2069));

QByteArray keyOf(char fill) { return QByteArray(32, fill); }

QString codeFor(const QString& uid, const QString& name, const QByteArray& key) {
  return u"pennyvane-cap-v2:"_s + uid + u':' + QString::fromLatin1(name.toUtf8().toBase64()) + u':' +
         QString::fromLatin1(key.toBase64());
}

struct Approvals {
  std::deque<std::variant<CapturerApprovalResult, std::exception_ptr>> answers;
  std::vector<CapturerApprovalAsk> asked;
};

class CapturerApprovalWizardTest : public ::testing::Test {
 protected:
  CapturerApprovalWizardTest() {
    testsupport::ensureApplication();
    window.resize(720, 900);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
    CaptureDeviceOperations operations;
    operations.approve = [approvals = approvals](StateContainer&, const CapturerApprovalAsk& ask) {
      approvals->asked.push_back(ask);
      auto next = approvals->answers.front();
      approvals->answers.pop_front();
      if (auto* failure = std::get_if<std::exception_ptr>(&next)) {
        return QtFuture::makeExceptionalFuture<CapturerApprovalResult>(*failure);
      }
      return QtFuture::makeReadyFuture(std::get<CapturerApprovalResult>(next));
    };
    container = std::make_unique<StateContainer>(std::vector<Override>{
        constantValue<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter),
        constantValue<std::optional<QString>>(currentUserUidProvider, u"owner-1"_s),
        constantValue<std::optional<QString>>(currentUserEmailProvider, u"ada@example.com"_s),
        constantValue<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, nullptr),
        readyValue<std::shared_ptr<const Sodium>>(sodiumProvider, sodium),
        readyValue<bool>(capturerApprovalCameraAvailableProvider, true),
        // The floor stays unread: its line shows its spinner.
        Override::of(documentManifestServiceProvider,
                     FutureProvider<std::shared_ptr<const DocumentManifestService>>(
                         u"manifests"_s,
                         [](Ref&) -> std::optional<QFuture<std::shared_ptr<const DocumentManifestService>>> {
                           return std::nullopt;
                         })),
        constantValue<CaptureDeviceOperations>(captureDeviceOperationsProvider, operations),
    });
  }
  ~CapturerApprovalWizardTest() override { delete page.data(); }

  void open(std::optional<CapturerDeviceCode> initial = std::nullopt) {
    CapturerApprovalWizardInputs inputs{u"doc-1"_s, u"part-1"_s, u"device-1"_s,
                                        [this](CaptureRotationRequest) {
                                          ++rotations;
                                          return QtFuture::makeReadyFuture(CaptureRotationWriteResult{});
                                        },
                                        std::move(initial)};
    page = new CapturerApprovalWizardPage(*container, std::move(inputs), &window);
    page->resize(700, 880);
    page->show();
  }
  template <class W = QWidget>
  W* part(const QString& name) {
    return page->findChild<W*>(name);
  }
  QString banner() { return page->banner().value_or(QString()); }
  QString wordsOf(const QByteArray& key) {
    return deviceKeyFingerprint(*sodium, key, FingerprintContext::capturer);
  }
  void paste(const QString& text) { part<QLineEdit>(u"capturer-wizard-pasted"_s)->setText(text); }
  void next() { QTest::mouseClick(part<QPushButton>(u"capturer-wizard-next"_s), Qt::LeftButton); }
  // From the first step to the name step with the device's code.
  void reachNameStep(const QString& code, const QByteArray& key) {
    paste(code);
    next();
    ASSERT_EQ(page->step(), 2);
    part<QLineEdit>(u"capturer-wizard-typed"_s)->setText(wordsOf(key));
    next();
    ASSERT_TRUE(spinUntil([&] { return page->step() == 3; }));
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<Approvals> approvals = std::make_shared<Approvals>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<CapturerApprovalWizardPage> page;
  int rotations = 0;
};

// Paste, compare, name and approve, with each refusal on the way; the
// approval goes out with the cleaned name and the rotation handed over.
TEST_F(CapturerApprovalWizardTest, StepsFromPasteToApprovedWithTheHandoffCode) {
  open();
  ASSERT_TRUE(spinUntil([&] { return part(u"capturer-wizard-pasted"_s)->isVisible(); }));
  EXPECT_TRUE(part(u"capturer-wizard-scan"_s)->isVisible());
  testsupport::saveScreenshot(*page, u"capturer-wizard-step-paste"_s);

  next();
  EXPECT_EQ(banner(), u"Paste a valid device code first."_s);
  paste(u"pennyvane-cap-v1:nonsense"_s);
  EXPECT_EQ(part<QLabel>(u"capturer-wizard-pasted-error"_s)->text(), u"That doesn't look like a valid device code"_s);
  next();
  EXPECT_EQ(page->step(), 1);

  const QByteArray key = keyOf('k');
  paste(codeFor(u"grantee-1"_s, u"  Kitchen\u200B phone "_s, key));
  EXPECT_TRUE(part<QLabel>(u"capturer-wizard-pasted-error"_s)->text().isEmpty());
  next();
  ASSERT_EQ(page->step(), 2);
  EXPECT_TRUE(banner().isEmpty());
  EXPECT_TRUE(part(u"capturer-wizard-typed"_s)->isVisible());
  testsupport::saveScreenshot(*page, u"capturer-wizard-step-verify"_s);

  next();
  EXPECT_EQ(banner(), u"Type the code shown on the capture device first."_s);
  part<QLineEdit>(u"capturer-wizard-typed"_s)->setText(wordsOf(keyOf('x')));
  next();
  ASSERT_TRUE(spinUntil([&] { return !banner().isEmpty(); }));
  EXPECT_EQ(banner(), u"The code you typed does not match — verify it and try again."_s);
  EXPECT_EQ(page->step(), 2);
  testsupport::saveScreenshot(*page, u"capturer-wizard-banner"_s);

  part<QLineEdit>(u"capturer-wizard-typed"_s)->setText(u"  "_s + wordsOf(key) + u" "_s);
  next();
  ASSERT_TRUE(spinUntil([&] { return page->step() == 3; }));
  auto* name = part<QLineEdit>(u"capturer-wizard-name"_s);
  EXPECT_EQ(name->text(), u"Kitchen phone"_s);
  EXPECT_EQ(part<QLabel>(u"capturer-wizard-name-body"_s)->text(),
            u"This is the name you'll see for this device. The device suggested “"_s + kIsolate + u"Kitchen phone"_s +
                kPop + u"”."_s);
  EXPECT_EQ(part<QPushButton>(u"capturer-wizard-next"_s)->text(), u"Approve"_s);
  testsupport::saveScreenshot(*page, u"capturer-wizard-step-name"_s);

  name->setText(u"   "_s);
  next();
  EXPECT_EQ(part<QLabel>(u"capturer-wizard-name-error"_s)->text(), u"Enter a name for this device."_s);
  EXPECT_TRUE(approvals->asked.empty());
  QTest::keyClicks(name, u"x"_s);
  EXPECT_TRUE(part<QLabel>(u"capturer-wizard-name-error"_s)->text().isEmpty());

  name->setText(u"  Hall   phone  "_s);
  approvals->answers = {CapturerApproved{{u"g-2"_s}, {}}};
  next();
  ASSERT_TRUE(spinUntil([&] { return page->approved(); }));
  ASSERT_EQ(approvals->asked.size(), 1u);
  const CapturerApprovalAsk& ask = approvals->asked.front();
  EXPECT_EQ(ask.label, u"Hall phone"_s);
  EXPECT_EQ(ask.typedWords, wordsOf(key));
  EXPECT_EQ(ask.code.granteeUid, u"grantee-1"_s);
  EXPECT_EQ(ask.deviceId, u"device-1"_s);
  EXPECT_EQ(ask.userUid, u"owner-1"_s);
  EXPECT_EQ(ask.documentUid, u"doc-1"_s);
  EXPECT_EQ(ask.partitionId, u"part-1"_s);
  (void)ask.rotate(CaptureRotationRequest{});
  EXPECT_EQ(rotations, 1);
  EXPECT_EQ(name->text(), u"Hall phone"_s);

  EXPECT_EQ(page->step(), 4);
  EXPECT_FALSE(part(u"capturer-wizard-controls"_s)->isVisible());
  EXPECT_TRUE(part(u"capturer-wizard-handoff"_s)->isVisible());
  EXPECT_EQ(part<QLabel>(u"capturer-wizard-handoff"_s)->text(), u"pennyvane-cappart-v1:doc-1:part-1"_s);
  EXPECT_TRUE(isShowingFailureSnackBar(
      *snackBars, u"Approved. 1 other capture device also had to be revoked — its approval could not be verified. "
                  u"Re-approve it from \"Add a capture device\" if it should still have access."_s));
  testsupport::saveScreenshot(*page, u"capturer-wizard-step-approved"_s);
  QTest::mouseClick(part<QPushButton>(u"capturer-wizard-done"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return page.isNull() || !page->isVisible(); }));
}

// A refused approval keeps the typed code and the name and says why.
TEST_F(CapturerApprovalWizardTest, RefusedApprovalsKeepWhatWasTyped) {
  const QByteArray key = keyOf('k');
  open();
  ASSERT_TRUE(spinUntil([&] { return part(u"capturer-wizard-pasted"_s)->isVisible(); }));
  reachNameStep(codeFor(u"grantee-1"_s, u"Phone"_s, key), key);
  auto* name = part<QLineEdit>(u"capturer-wizard-name"_s);
  auto* typed = part<QLineEdit>(u"capturer-wizard-typed"_s);

  approvals->answers = {CapturerApprovalNameTaken{u"Phone"_s}};
  next();
  ASSERT_TRUE(spinUntil([&] { return !page->approving() && !approvals->asked.empty(); }));
  EXPECT_EQ(part<QLabel>(u"capturer-wizard-name-error"_s)->text(),
            u"Another capture device on this document is already called “"_s + kIsolate + u"Phone"_s + kPop +
                u"”. Choose a different name."_s);
  EXPECT_EQ(page->step(), 3);

  approvals->answers = {CapturerApprovalNoAnchorKey{}};
  next();
  ASSERT_TRUE(spinUntil([&] { return !page->approving() && approvals->asked.size() == 2; }));
  EXPECT_EQ(banner(), u"This device hasn't received the account's anchor key yet, so it cannot approve a capture "
                      u"device. Verify another ring device from Cloud Devices, then try again."_s);
  EXPECT_EQ(page->step(), 3);

  approvals->answers = {std::make_exception_ptr(std::runtime_error("server went away"))};
  next();
  ASSERT_TRUE(spinUntil([&] { return !page->approving() && approvals->asked.size() == 3; }));
  EXPECT_EQ(banner(), u"Could not approve: server went away"_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"capturerApprove"_s});
  EXPECT_EQ(name->text(), u"Phone"_s);
  EXPECT_EQ(typed->text(), wordsOf(key));

  approvals->answers = {CapturerApprovalBusy{}};
  next();
  ASSERT_TRUE(spinUntil([&] { return !page->approving() && approvals->asked.size() == 4 && !banner().isEmpty(); }));
  EXPECT_NE(banner(), u"Could not approve: server went away"_s);
  EXPECT_EQ(page->step(), 3);

  approvals->answers = {CapturerApprovalCodeMismatch{}};
  next();
  ASSERT_TRUE(spinUntil([&] { return page->step() == 2; }));
  EXPECT_EQ(banner(), u"The code you typed does not match — verify it and try again."_s);
  EXPECT_EQ(typed->text(), wordsOf(key));
  EXPECT_FALSE(page->approved());
}

// Back and forward with the same device keeps an edited name; another
// device's code fills the name in again; a code that no longer decodes
// takes the compare step away.
TEST_F(CapturerApprovalWizardTest, TheNameIsRefilledOnlyForAnotherDevice) {
  const QByteArray first = keyOf('a');
  const QByteArray second = keyOf('b');
  open();
  ASSERT_TRUE(spinUntil([&] { return part(u"capturer-wizard-pasted"_s)->isVisible(); }));
  reachNameStep(codeFor(u"grantee-1"_s, u"First"_s, first), first);
  auto* name = part<QLineEdit>(u"capturer-wizard-name"_s);
  name->setText(u"Edited"_s);
  QTest::mouseClick(part<QPushButton>(u"capturer-wizard-back"_s), Qt::LeftButton);
  EXPECT_EQ(page->step(), 2);
  next();
  ASSERT_TRUE(spinUntil([&] { return page->step() == 3; }));
  EXPECT_EQ(name->text(), u"Edited"_s);

  QTest::mouseClick(part<QPushButton>(u"capturer-wizard-back"_s), Qt::LeftButton);
  QTest::mouseClick(part<QPushButton>(u"capturer-wizard-back"_s), Qt::LeftButton);
  ASSERT_EQ(page->step(), 1);
  paste(u"not a code"_s);
  EXPECT_FALSE(page->candidate().has_value());
  EXPECT_FALSE(part(u"capturer-wizard-typed"_s)->isVisibleTo(page));
  next();
  EXPECT_EQ(banner(), u"Paste a valid device code first."_s);

  paste(codeFor(u"grantee-2"_s, u"Second"_s, second));
  next();
  part<QLineEdit>(u"capturer-wizard-typed"_s)->setText(wordsOf(second));
  next();
  ASSERT_TRUE(spinUntil([&] { return page->step() == 3; }));
  EXPECT_EQ(name->text(), u"Second"_s);
}

// The name field's rule, by keystrokes and pastes.
TEST_F(CapturerApprovalWizardTest, TheNameFieldFiltersKeystrokesAndPastes) {
  const QByteArray key = keyOf('k');
  open();
  ASSERT_TRUE(spinUntil([&] { return part(u"capturer-wizard-pasted"_s)->isVisible(); }));
  reachNameStep(codeFor(u"grantee-1"_s, u"Phone"_s, key), key);
  auto* name = part<QLineEdit>(u"capturer-wizard-name"_s);
  name->setFocus();
  struct Row {
    const char* what;
    QString before;
    int caret;
    QString pasted;
    QString after;
    int caretAfter;
  };
  const QString emoji = u"\U0001F600"_s;
  const std::vector<Row> rows{
      {"plain", u"ab"_s, 1, u"x"_s, u"axb"_s, 2},
      {"tab", u"ab"_s, 1, u"\t"_s, u"a b"_s, 2},
      {"line break", u"ab"_s, 2, u"c\r\nd"_s, u"abc  d"_s, 6},
      {"control", u"ab"_s, 2, u"\u0007"_s, u"ab"_s, 2},
      // The caret stays where the typed one was, clamped into the text.
      {"zero-width space", u"ab"_s, 1, u"\u200B"_s, u"ab"_s, 2},
      {"zero-width joiner", u"ab"_s, 1, u"\u200D"_s, u"a\u200Db"_s, 2},
      {"bidi override", u""_s, 0, u"\u202Eevil"_s, u"evil"_s, 4},
      {"lone surrogate", u"ab"_s, 2, QString(QChar(0xD800)), u"ab"_s, 2},
      {"cut at 40", QString(39, u'a'), 39, u"bc"_s, QString(39, u'a') + u"b"_s, 40},
      {"pair kept whole", QString(39, u'a'), 39, emoji, QString(39, u'a'), 39},
  };
  for (const Row& row : rows) {
    name->setText(row.before);
    name->setCursorPosition(row.caret);
    QApplication::clipboard()->setText(row.pasted);
    name->paste();
    EXPECT_EQ(name->text(), row.after) << row.what;
    EXPECT_EQ(name->cursorPosition(), row.caretAfter) << row.what;
  }
  name->clear();
  QTest::keyClicks(name, u"Kitchen phone"_s);
  EXPECT_EQ(name->text(), u"Kitchen phone"_s);
  QTest::keyClick(name, Qt::Key_Home);
  // Keys with text that QTest cannot spell.
  const auto press = [name](const QString& text) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(name, &down);
  };
  press(u"\u200B"_s);
  EXPECT_EQ(name->text(), u"Kitchen phone"_s);
  EXPECT_EQ(name->cursorPosition(), 1);
  QTest::keyClick(name, Qt::Key_End);
  press(u"\u200D"_s);
  EXPECT_EQ(name->text(), u"Kitchen phone\u200D"_s);
}

// Opened from a join request: straight to the compare step, and no handoff
// code once approved.
TEST_F(CapturerApprovalWizardTest, AJoinRequestStartsAtTheCompareAndHidesTheHandoff) {
  const QByteArray key = keyOf('j');
  open(CapturerDeviceCode{u"request-1"_s, key, u"Ada's phone"_s});
  ASSERT_TRUE(spinUntil([&] { return page->step() == 2; }));
  EXPECT_TRUE(part<QLineEdit>(u"capturer-wizard-pasted"_s)->text().isEmpty());
  part<QLineEdit>(u"capturer-wizard-typed"_s)->setText(wordsOf(key));
  next();
  ASSERT_TRUE(spinUntil([&] { return page->step() == 3; }));
  EXPECT_EQ(part<QLineEdit>(u"capturer-wizard-name"_s)->text(), u"Ada's phone"_s);
  approvals->answers = {CapturerApproved{}};
  next();
  ASSERT_TRUE(spinUntil([&] { return page->approved(); }));
  EXPECT_EQ(approvals->asked.front().code.granteeUid, u"request-1"_s);
  EXPECT_FALSE(part(u"capturer-wizard-handoff"_s)->isVisible());
  EXPECT_FALSE(part(u"capturer-wizard-handoff-intro"_s)->isVisible());
  EXPECT_FALSE(isShowingFailureSnackBar(*snackBars));
}

// Scanned texts that are not a capture device's code give the banner.
TEST_F(CapturerApprovalWizardTest, ScannedTextsThatAreNoDeviceCodeAreRefused) {
  std::vector<ScanResult> scans{ScanScanned{u"garbage"_s},
                                ScanScanned{encodeDeviceEnrollmentQr(u"ring-device"_s, std::nullopt, std::nullopt,
                                                                     u"alpha bravo charlie"_s)},
                                ScanCancelled{}};
  auto warnings = std::make_shared<std::vector<QString>>();
  container->set(capturerApprovalScanQrCodeOverrideProvider,
                 CapturerApprovalScanner([&scans, warnings](QWidget*, const QString& warning) {
                   warnings->push_back(warning);
                   ScanResult next = scans.front();
                   scans.erase(scans.begin());
                   return QtFuture::makeReadyFuture(next);
                 }));
  open();
  ASSERT_TRUE(spinUntil([&] { return part(u"capturer-wizard-scan"_s)->isVisible(); }));
  QTest::mouseClick(part<QPushButton>(u"capturer-wizard-scan"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !banner().isEmpty(); }));
  EXPECT_EQ(banner(), u"That code couldn't be read. Try scanning again, or paste it instead."_s);
  ASSERT_EQ(warnings->size(), 1u);
  EXPECT_EQ(warnings->front(),
            u"Only scan the code shown on the \"Share your device\" screen of the device you are approving, in the "
            u"capturer's own hands — never one from an email, a message or a web page."_s);
  QTest::mouseClick(part<QPushButton>(u"capturer-wizard-scan"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return banner().startsWith(u"That code isn't"_s); }));
  EXPECT_EQ(banner(), u"That code isn't a capture-device code. Scan the code on the capturer's own \"Share your "
                      u"device\" screen, or paste it instead."_s);
  QTest::mouseClick(part<QPushButton>(u"capturer-wizard-scan"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return scans.empty(); }));
  EXPECT_TRUE(banner().startsWith(u"That code isn't"_s));
  EXPECT_EQ(page->step(), 1);
}

}  // namespace
}  // namespace pv
