#include "app/state/state_container.h"
#include "ui/cloud/recovery/reset_cloud_setup_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/tests/enrollment_fixture.h"
#include "cloud/testing/context_reporter.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ContextReporter;
using testsupport::awaited;
using testsupport::spinUntil;

constexpr int kWaitMs = 60'000;
const QString kUid = u"user-1"_s;

TEST(ResetCloudSetupCaution, TheCautionFollowsTheUserAndTheHeldKey) {
  const QString general =
      u"If this computer was the only device holding an account's encryption key, that account's synced data may "
      u"need its recovery code to be recovered elsewhere after this reset."_s;
  const QString held =
      u"This computer holds your account's encryption key. If it is your only device that does, you will need your "
      u"recovery code to get your synced data back on any device after this reset."_s;
  EXPECT_EQ(resetCloudSetupCaution(false, false), general);
  EXPECT_EQ(resetCloudSetupCaution(false, true), general);
  EXPECT_EQ(resetCloudSetupCaution(true, true), held);
  EXPECT_EQ(resetCloudSetupCaution(true, false), std::nullopt);
}

class ResetCardTest : public ::testing::Test {
 protected:
  ResetCardTest() {
    window.resize(640, 400);
    window.show();
  }
  ~ResetCardTest() override {
    processSyncIdentityWipeState()->_wipeStuck().set(false);
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(top) != nullptr) delete top;
    }
  }

  void build(std::optional<QString> uid, std::optional<HeldAccountKey> held = std::nullopt) {
    std::vector<Override> all;
    all.push_back(Override::of(crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                                          crashReporterProvider.name(),
                                                          [r = reporter](Ref&) -> std::shared_ptr<CrashReporter> {
                                                            return r;
                                                          })));
    all.push_back(Override::of(
        resetCloudSetupActionsProvider,
        ComputedProvider<ResetCloudSetupActions>(resetCloudSetupActionsProvider.name(), [this, held](Ref&) {
          ResetCloudSetupActions actions;
          actions.wipe = [this](StateContainer&) {
            ++wipes;
            if (!wipeFails) return QtFuture::makeReadyFuture();
            processSyncIdentityWipeState()->_wipeStuck().set(true);
            return QtFuture::makeExceptionalFuture<void>(
                std::make_exception_ptr(std::runtime_error("keychain refused")));
          };
          actions.holdsAccountKey = [held](StateContainer&, const QString& asked, QObject*) {
            EXPECT_EQ(asked, kUid);
            return QtFuture::makeReadyFuture(held.has_value());
          };
          return actions;
        })));
    container = std::make_unique<StateContainer>(std::move(all));
    card = new ResetCloudSetupCard(*container, std::move(uid), &window);
    card->resize(window.size());
    card->show();
  }

  // Presses the button and waits for the confirmation.
  QPointer<QDialog> ask() {
    QTest::mouseClick(card->findChild<QPushButton*>(u"reset-cloud-setup-button"_s), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return card->confirmation() != nullptr; }, kWaitMs));
    return card->confirmation();
  }
  static std::optional<QString> cautionOf(QDialog* dialog) {
    auto* line = dialog->findChild<QLabel*>(u"reset-cloud-setup-caution"_s);
    return line == nullptr ? std::nullopt : std::optional(line->text());
  }
  bool shown(const QString& name) const {
    auto* line = card->findChild<QWidget*>(name);
    return line != nullptr && line->isVisible();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  bool wipeFails = false;
  int wipes = 0;
  QWidget window;
  std::unique_ptr<StateContainer> container;
  QPointer<ResetCloudSetupCard> card;
};

TEST_F(ResetCardTest, EachViewGetsItsCautionAndCancellingWipesNothing) {
  struct Row {
    std::optional<QString> uid;
    std::optional<HeldAccountKey> held;
    std::optional<QString> caution;
    QString shot;
  };
  const std::vector<Row> rows = {
      {std::nullopt, std::nullopt, resetCloudSetupCaution(false, false), u"reset-confirm-signed-out"_s},
      {kUid, HeldAccountKey{3, u"fp"_s}, resetCloudSetupCaution(true, true), u"reset-confirm-key-held"_s},
      {kUid, std::nullopt, std::nullopt, u"reset-confirm-no-key"_s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shot.toStdString());
    build(row.uid, row.held);
    QPointer<QDialog> dialog = ask();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(cautionOf(dialog), row.caution);
    testsupport::saveScreenshot(*dialog, row.shot);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"reset-cloud-setup-cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return dialog == nullptr; }, kWaitMs));
    EXPECT_EQ(wipes, 0);
    EXPECT_FALSE(card->resetting());
    EXPECT_TRUE(shown(u"reset-cloud-setup-button"_s));
    delete card;
  }
}

TEST_F(ResetCardTest, AFailedWipeShowsTheErrorThenTheStuckLineUntilAResetSucceeds) {
  wipeFails = true;
  build(kUid);
  testsupport::saveScreenshot(*card, u"reset-card-idle"_s);
  QPointer<QDialog> dialog = ask();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"reset-cloud-setup-confirm-button"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !card->resetting() && !card->errorText().isEmpty(); }, kWaitMs));
  EXPECT_EQ(card->errorText(), u"Couldn't reset this computer's cloud setup. Try again."_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"resetCloudSetup"_s});
  EXPECT_TRUE(shown(u"reset-cloud-setup-error"_s));
  EXPECT_FALSE(shown(u"reset-cloud-setup-stuck"_s));
  EXPECT_TRUE(shown(u"reset-cloud-setup-button"_s));
  testsupport::saveScreenshot(*card, u"reset-card-failed"_s);

  // The next launch's card shows the stuck line while the flag stays set.
  delete card;
  build(kUid);
  EXPECT_TRUE(shown(u"reset-cloud-setup-stuck"_s));
  EXPECT_FALSE(shown(u"reset-cloud-setup-error"_s));
  testsupport::saveScreenshot(*card, u"reset-card-stuck"_s);

  wipeFails = false;
  dialog = ask();
  ASSERT_NE(dialog, nullptr);
  processSyncIdentityWipeState()->_wipeStuck().set(false);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"reset-cloud-setup-confirm-button"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return card->done(); }, kWaitMs));
  EXPECT_TRUE(shown(u"reset-cloud-setup-done"_s));
  EXPECT_FALSE(shown(u"reset-cloud-setup-button"_s));
  EXPECT_FALSE(shown(u"reset-cloud-setup-stuck"_s));
  testsupport::saveScreenshot(*card, u"reset-card-done"_s);
}

// The card's own read of the held account key, over the keychain and the
// enrolment service.
class RealHeldKeyReadTest : public testsupport::EnrollmentFixture {
 protected:
  RealHeldKeyReadTest() {
    window.resize(640, 400);
    window.show();
    std::vector<Override> all;
    all.push_back(Override::of(crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                                          crashReporterProvider.name(),
                                                          [r = reporter](Ref&) -> std::shared_ptr<CrashReporter> {
                                                            return r;
                                                          })));
    all.push_back(Override::of(keychainKeyValueStoreProvider,
                               ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                                   keychainKeyValueStoreProvider.name(), [k = kv](Ref&) { return k; })));
    all.push_back(Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                                   sodiumProvider.name(), [s = sodium](Ref&) {
                                                     return std::optional(QtFuture::makeReadyFuture(s));
                                                   })));
    all.push_back(Override::of(deviceEnrollmentServiceProvider,
                               FutureProvider<std::shared_ptr<const DeviceEnrollmentService>>(
                                   deviceEnrollmentServiceProvider.name(), [e = service](Ref&) {
                                     return std::optional(
                                         QtFuture::makeReadyFuture(std::shared_ptr<const DeviceEnrollmentService>(e)));
                                   })));
    container = std::make_unique<StateContainer>(std::move(all));
    card = new ResetCloudSetupCard(*container, kUid, &window);
    card->show();
  }
  ~RealHeldKeyReadTest() override {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(top) != nullptr) delete top;
    }
  }

  // The confirmation's caution, the dialog cancelled again.
  std::optional<QString> askedCaution() {
    QTest::mouseClick(card->findChild<QPushButton*>(u"reset-cloud-setup-button"_s), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return card->confirmation() != nullptr; }, kWaitMs));
    QPointer<QDialog> dialog = card->confirmation();
    if (dialog == nullptr) return u"no confirmation"_s;
    auto* line = dialog->findChild<QLabel*>(u"reset-cloud-setup-caution"_s);
    const std::optional<QString> caution = line == nullptr ? std::nullopt : std::optional(line->text());
    dialog->reject();
    EXPECT_TRUE(spinUntil([&] { return dialog == nullptr && card->confirmation() == nullptr; }, kWaitMs));
    return caution;
  }

  std::shared_ptr<DeviceEnrollmentService> service = std::make_shared<DeviceEnrollmentService>(
      DeviceEnrollmentService::Parts{sodium, ring, escrow, lanes, kv, devices, enrolClock, pairing});
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  QWidget window;
  std::unique_ptr<StateContainer> container;
  QPointer<ResetCloudSetupCard> card;
};

TEST_F(RealHeldKeyReadTest, TheCautionFollowsTheKeyTheKeychainHoldsAtEachPress) {
  EXPECT_EQ(askedCaution(), std::nullopt);
  // Stored after the first read: the next press reads the keychain anew.
  const KeyPair pair = sodium->boxKeyPair();
  ASSERT_TRUE(awaited(AccountKeyStore(kv, sodium).write(1, kUid, pair.publicKey, pair.secretKey)));
  EXPECT_EQ(askedCaution(), resetCloudSetupCaution(true, true));
  EXPECT_TRUE(reporter->contexts.empty());
}

// Resetting a signed-in computer of the ring: its own ring entry is revoked
// before the wipe, so the ring keeps no device whose keys are gone.
class ResetInRingTest : public testsupport::EnrollmentFixture {
 protected:
  ResetInRingTest() {
    self = me();
    window.resize(640, 400);
    window.show();
    // The card's own actions, the wipe seeing the ring as it stands then.
    ResetCloudSetupActions actions = StateContainer().read(resetCloudSetupActionsProvider);
    actions.wipe = [this](StateContainer&) {
      if (const auto entry = awaited(ring->fetchDevice(self.deviceId, kUid))) statusAtWipe = entry->status;
      return QtFuture::makeReadyFuture();
    };
    actions.holdsAccountKey = [](StateContainer&, const QString&, QObject*) { return QtFuture::makeReadyFuture(false); };
    std::vector<Override> all;
    all.push_back(Override::of(crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                                          crashReporterProvider.name(),
                                                          [r = reporter](Ref&) -> std::shared_ptr<CrashReporter> {
                                                            return r;
                                                          })));
    all.push_back(Override::of(deviceEnrollmentServiceProvider,
                               FutureProvider<std::shared_ptr<const DeviceEnrollmentService>>(
                                   deviceEnrollmentServiceProvider.name(), [e = service](Ref&) {
                                     return std::optional(
                                         QtFuture::makeReadyFuture(std::shared_ptr<const DeviceEnrollmentService>(e)));
                                   })));
    all.push_back(Override::of(enrollmentDeviceIdProvider,
                               FutureProvider<QString>(enrollmentDeviceIdProvider.name(), [id = self.deviceId](Ref&) {
                                 return std::optional(QtFuture::makeReadyFuture(id));
                               })));
    all.push_back(Override::of(resetCloudSetupActionsProvider,
                               ComputedProvider<ResetCloudSetupActions>(resetCloudSetupActionsProvider.name(),
                                                                        [actions](Ref&) { return actions; })));
    container = std::make_unique<StateContainer>(std::move(all));
    card = new ResetCloudSetupCard(*container, kUid, &window);
    card->show();
  }
  ~ResetInRingTest() override {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(top) != nullptr) delete top;
    }
  }
  void resetConfirmed() {
    QTest::mouseClick(card->findChild<QPushButton*>(u"reset-cloud-setup-button"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return card->confirmation() != nullptr; }, kWaitMs));
    QTest::mouseClick(card->confirmation()->findChild<QPushButton*>(u"reset-cloud-setup-confirm-button"_s),
                      Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return card->done() || !card->errorText().isEmpty(); }, kWaitMs));
  }

  testing::RingTarget self;
  std::shared_ptr<DeviceEnrollmentService> service = std::make_shared<DeviceEnrollmentService>(
      DeviceEnrollmentService::Parts{sodium, ring, escrow, lanes, kv, devices, enrolClock, pairing});
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::optional<QString> statusAtWipe;
  QWidget window;
  std::unique_ptr<StateContainer> container;
  QPointer<ResetCloudSetupCard> card;
};

TEST_F(ResetInRingTest, TheComputersRingEntryIsRevokedBeforeTheWipe) {
  awaited(others.enter(self.deviceId, self.boxPublicKey, self.signPublicKey, u"active"_s));
  resetConfirmed();
  EXPECT_TRUE(card->done());
  EXPECT_EQ(statusAtWipe, u"revoked"_s);
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(ResetInRingTest, AComputerOutsideTheRingStillResets) {
  resetConfirmed();
  EXPECT_TRUE(card->done());
  EXPECT_EQ(awaited(ring->fetchDevice(self.deviceId, kUid)), std::nullopt);
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(ResetInRingTest, ARingThatCannotBeReachedIsReportedAndTheWipeStillRuns) {
  awaited(others.enter(self.deviceId, self.boxPublicKey, self.signPublicKey, u"pending"_s));
  store.failNext({testing::FakeDocumentStore::Fault::Kind::serverError}, 1, testing::FakeDocumentStore::kCommit);
  resetConfirmed();
  EXPECT_TRUE(card->done());
  EXPECT_EQ(statusAtWipe, u"pending"_s);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"resetCloudSetupRingEntry"_s});
}

}  // namespace
}  // namespace pv
