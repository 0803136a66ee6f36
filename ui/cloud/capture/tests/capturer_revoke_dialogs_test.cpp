#include "app/state/state_container.h"
#include "ui/cloud/capture/capturer_revoke_dialogs.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/state/session_state.h"
#include "cloud/flows/capture/tests/capture_test_support.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_device_operations.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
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
using testsupport::spinUntil;

const CapturePartitionKey kKey{u"doc-1"_s, u"owner-1"_s, u"part-1"_s};
const QString kShownName = QChar(0x2068) + u"Kitchen phone"_s + QChar(0x2069);
const QString kOfferedAgain =
    u"A capture device that was removed from this document was offered again, and was kept out."_s;

// Answers each call with the front of its script; an empty script holds
// the call on a promise the test finishes.
struct Script {
  std::deque<CapturerRevokeResult> revokes;
  std::deque<CapturerRemoveResult> removes;
  QList<SpkGrantEntry> grants;
  int revokeCalls = 0;
  int removeCalls = 0;
  std::shared_ptr<QPromise<CapturerRevokeResult>> heldRevoke;
  bool throwOnRemove = false;
};

CaptureDeviceOperations scripted(const std::shared_ptr<Script>& script) {
  CaptureDeviceOperations operations;
  operations.revoke = [script](StateContainer&, const CapturePartitionKey&, const QString&, const QString&) {
    ++script->revokeCalls;
    if (script->revokes.empty()) {
      script->heldRevoke = std::make_shared<QPromise<CapturerRevokeResult>>();
      script->heldRevoke->start();
      return script->heldRevoke->future();
    }
    CapturerRevokeResult next = script->revokes.front();
    script->revokes.pop_front();
    return QtFuture::makeReadyFuture(next);
  };
  operations.removeUnlisted = [script](StateContainer&, const CapturePartitionKey&, const UnlistedCapturer&) {
    ++script->removeCalls;
    if (script->throwOnRemove) throw std::runtime_error("transport gone");
    CapturerRemoveResult next = script->removes.front();
    script->removes.pop_front();
    return QtFuture::makeReadyFuture(next);
  };
  operations.listGrants = [script](StateContainer&, const CapturePartitionKey&) {
    return QtFuture::makeReadyFuture<QList<SpkGrantEntry>>(QList<SpkGrantEntry>(script->grants));
  };
  return operations;
}

class CapturerRevokeDialogsTest : public ::testing::Test {
 protected:
  CapturerRevokeDialogsTest() {
    testsupport::ensureApplication();
    window.resize(640, 480);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
    container = std::make_unique<StateContainer>(std::vector<Override>{
        constantValue<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter),
        constantValue<std::optional<QString>>(currentUserEmailProvider, u"ada@example.com"_s),
        constantValue<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, nullptr),
        constantValue<CaptureDeviceOperations>(captureDeviceOperationsProvider, scripted(script)),
    });
  }
  ~CapturerRevokeDialogsTest() override {
    delete revoke.data();
    delete remove.data();
  }

  void openRevoke() {
    revoke = new RevokeCapturerDialog(*container, kKey, kShownName, u"grantee-1"_s, u"cd-1"_s, &window);
    revoke->show();
  }
  void openRemove(const UnlistedCapturer& device) {
    remove = new RemoveUnlistedDialog(*container, kKey, device, &window);
    remove->show();
  }
  static QString errorOf(QDialog* dialog, const char* name) {
    auto* line = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return line != nullptr && line->isVisible() ? line->text() : QString();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<RevokeCapturerDialog> revoke;
  QPointer<RemoveUnlistedDialog> remove;
};

// Each refusal stays in the open dialog with its line; the revoke is run
// once, or twice when the first answer is a grant conflict.
TEST_F(CapturerRevokeDialogsTest, EachRevokeRefusalIsToldInTheDialog) {
  SpkGrantEntry pending;
  pending.granteeUid = u"grantee-9"_s;
  pending.email = u"bo@example.com"_s;
  pending.deviceName = u"Tab\u202Elet"_s;
  struct Row {
    const char* what;
    std::vector<CapturerRevokeResult> answers;
    QString error;
  };
  const std::vector<Row> rows{
      {"busy", {CapturerRevokeBusy{}},
       u"Another key rotation is already in progress for this document — try again in a moment."_s},
      {"lost", {CapturerRevokeLostResumable{}},
       u"The new key could not be confirmed saved, but nothing is lost: "_s + kShownName +
           u" still captures under its CURRENT key. Use \"Finish revoking\" on the capture-devices card to complete "
           u"it."_s},
      {"other pending, found", {CapturerRevokeOtherPending{u"grantee-9"_s}},
       u"Finish revoking "_s + QChar(0x2068) + u"bo@example.com / Tablet"_s + QChar(0x2069) +
           u" first (use \"Finish revoking\" on the capture-devices card), then try this one again."_s},
      {"other pending, gone", {CapturerRevokeOtherPending{u"grantee-gone"_s}},
       u"Finish revoking an unnamed capture device first (use \"Finish revoking\" on the capture-devices card), "
       u"then try this one again."_s},
      {"conflict twice", {CapturerRevokeGrantConflictRetry{}, CapturerRevokeGrantConflictRetry{}},
       u"The key was saved, but another change affected this capturer at the same time. Refresh the list to see "
       u"its current state."_s},
      {"conflict then busy", {CapturerRevokeGrantConflictRetry{}, CapturerRevokeBusy{}},
       u"Another key rotation is already in progress for this document — try again in a moment."_s},
      {"rejected", {CapturerRevokeRejected{u"Not yours."_s}}, u"Not yours."_s},
      {"head list missing", {CapturerRevokeHeadListMissing{}},
       u"Shared capture for this document was set up before capture devices could be checked, so its devices "
       u"cannot be changed. Contact support."_s},
      {"head list unverifiable", {CapturerRevokeHeadListUnverifiable{}},
       u"This computer can't check this document's list of capture devices, so it will not change it. Try another "
       u"computer on your account."_s},
  };
  script->grants = {pending};
  for (const Row& row : rows) {
    script->revokes.assign(row.answers.begin(), row.answers.end());
    script->revokeCalls = 0;
    openRevoke();
    QTest::mouseClick(revoke->findChild<QPushButton*>(u"revoke-dialog-confirm"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !revoke->busy(); })) << row.what;
    EXPECT_EQ(revoke->error(), std::optional<QString>(row.error)) << row.what;
    EXPECT_EQ(errorOf(revoke, "revoke-dialog-error"), row.error) << row.what;
    EXPECT_EQ(script->revokeCalls, static_cast<int>(row.answers.size())) << row.what;
    EXPECT_TRUE(revoke->isVisible()) << row.what;
    if (std::string(row.what) == "lost") testsupport::saveScreenshot(*revoke, u"capturer-revoke-dialog-error"_s);
    delete revoke.data();
  }
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(CapturerRevokeDialogsTest, AWrittenRevokeClosesAndTellsWhatElseHappened) {
  script->revokes = {CapturerRevokeGrantConflictRetry{},
                     CapturerRevokeWritten{{u"g-2"_s, u"g-3"_s}, {u"g-4"_s}}};
  openRevoke();
  testsupport::saveScreenshot(*revoke, u"capturer-revoke-dialog"_s);
  QTest::mouseClick(revoke->findChild<QPushButton*>(u"revoke-dialog-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return revoke.isNull() || !revoke->isVisible(); }));
  EXPECT_EQ(script->revokeCalls, 2);
  EXPECT_TRUE(isShowingFailureSnackBar(
      *snackBars, u"Revoked. 2 other capture devices also had to be revoked — their approval could not be verified. "
                  u"Re-approve them from \"Add a capture device\" if they should still have access."_s));
  // The second bar waits its turn behind the first.
  EXPECT_EQ(snackBars->pendingFailureMessages().count(kOfferedAgain), 1u);
}

TEST_F(CapturerRevokeDialogsTest, ABusyRevokeCannotBeClosedAndAFailureIsReported) {
  openRevoke();
  QTest::mouseClick(revoke->findChild<QPushButton*>(u"revoke-dialog-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return script->heldRevoke != nullptr; }));
  EXPECT_TRUE(revoke->busy());
  auto* confirm = revoke->findChild<QPushButton*>(u"revoke-dialog-confirm"_s);
  EXPECT_EQ(confirm->text(), u"Revoking…"_s);
  EXPECT_FALSE(confirm->isEnabled());
  EXPECT_FALSE(revoke->findChild<QPushButton*>(u"revoke-dialog-cancel"_s)->isEnabled());
  testsupport::saveScreenshot(*revoke, u"capturer-revoke-dialog-busy"_s);
  QTest::keyClick(revoke, Qt::Key_Escape);
  revoke->close();
  EXPECT_TRUE(revoke->isVisible());

  script->heldRevoke->setException(std::make_exception_ptr(std::runtime_error("network down")));
  script->heldRevoke->finish();
  ASSERT_TRUE(spinUntil([&] { return !revoke->busy(); }));
  EXPECT_EQ(revoke->error(), std::optional<QString>(u"Could not revoke: network down"_s));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"capturerRevoke"_s});
  QTest::keyClick(revoke, Qt::Key_Escape);
  EXPECT_TRUE(spinUntil([&] { return revoke.isNull() || !revoke->isVisible(); }));
}

TEST_F(CapturerRevokeDialogsTest, RemoveResultsAreToldOrClose) {
  UnlistedCapturer device;
  device.captureDeviceId = u"cd-7"_s;
  device.entry.granteeUid = u"grantee-7"_s;
  device.entry.email = u""_s;
  device.entry.deviceName = u"   "_s;
  const QString couldNot = u"Could not remove this capture device. Try again in a moment."_s;
  struct Row {
    const char* what;
    CapturerRemoveResult answer;
    std::optional<QString> error;
    std::vector<QString> contexts;
  };
  const std::vector<Row> rows{
      {"now listed", CapturerRemoveNowListed{},
       u"This device is now on your approved list. Revoke it there instead."_s, {}},
      {"uncheckable", CapturerRemoveUncheckable{},
       u"This computer can't check which capture devices you approved, so it doesn't list them. Manage them from "
       u"another of your computers."_s,
       {}},
      {"failed quietly", CapturerRemoveFailed{}, couldNot, {}},
      {"failed with an error", CapturerRemoveFailed{std::make_exception_ptr(std::runtime_error("stale"))}, couldNot,
       {u"capturerRemoveUnlisted"_s}},
  };
  for (const Row& row : rows) {
    reporter->contexts.clear();
    script->removes = {row.answer};
    openRemove(device);
    EXPECT_EQ(remove->findChild<QLabel*>(u"remove-dialog-name"_s)->text(), u"an unnamed capture device"_s);
    QTest::mouseClick(remove->findChild<QPushButton*>(u"remove-dialog-confirm"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !remove->busy(); })) << row.what;
    EXPECT_EQ(remove->error(), row.error) << row.what;
    EXPECT_EQ(errorOf(remove, "remove-dialog-error"), row.error.value_or(QString())) << row.what;
    EXPECT_EQ(reporter->contexts, row.contexts) << row.what;
    EXPECT_TRUE(remove->isVisible()) << row.what;
    if (std::string(row.what) == "now listed") testsupport::saveScreenshot(*remove, u"capturer-remove-dialog-error"_s);
    delete remove.data();
  }

  script->throwOnRemove = true;
  reporter->contexts.clear();
  openRemove(device);
  QTest::mouseClick(remove->findChild<QPushButton*>(u"remove-dialog-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !remove->busy(); }));
  EXPECT_EQ(remove->error(), std::optional<QString>(couldNot));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"capturerRemoveUnlisted"_s});
  delete remove.data();

  script->throwOnRemove = false;
  script->removes = {CapturerRemoved{}};
  device.entry.deviceName = u"Old phone"_s;
  openRemove(device);
  testsupport::saveScreenshot(*remove, u"capturer-remove-dialog"_s);
  QTest::mouseClick(remove->findChild<QPushButton*>(u"remove-dialog-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return remove.isNull() || !remove->isVisible(); }));
}

}  // namespace
}  // namespace pv
