// Removing an owner device from the devices screens over the app's state:
// the row's Remove device button through the choice to the removal's
// report, and the lost-device path whose sign-out everywhere runs against
// the cloud functions' fake, this computer signing itself out only after
// every sign-in was ended.
#include "ui/cloud/devices/owner_device_removal_flow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "app/platform/host_channels.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "cloud/blobs/owner_device_removal_run.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/lost_device_flow.h"
#include "cloud/keys/services/owner_device_removal.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/lost_device_pending_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/sign_out_everywhere_transport.h"
#include "cloud/sync/tests/sync_document.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/devices/owner_device_removal_dialogs.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::FakeCloudFunctions;
using testsupport::spinUntil;

const QString kUser = u"u1"_s;
const QString kLost = u"dev-lost-7c41a9"_s;
constexpr const char* kPath = FakeCloudFunctions::kSignOutEverywherePath;

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

DeviceEnrollmentRecord lostRecord() {
  DeviceEnrollmentRecord record;
  record.deviceId = kLost;
  record.model = u"Pixel 8"_s;
  record.os = u"Android"_s;
  record.status = u"active"_s;
  return record;
}

template <class T>
QPointer<T> openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = dynamic_cast<T*>(widget); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

bool showsButton(QWidget& dialog, const QString& name) {
  auto* button = dialog.findChild<QPushButton*>(name);
  return button != nullptr && !button->isHidden();
}

QStringList shownLines(QWidget& dialog, const QString& name) {
  QStringList out;
  for (QLabel* label : dialog.findChildren<QLabel*>(name)) {
    if (!label->isHidden()) out.append(label->text());
  }
  return out;
}

// The app's state over an open document, a keychain in memory and the
// cloud functions' fake; no anchor key is held.
class OwnerDeviceRemovalFlow : public testsupport::SyncDocument {
 protected:
  OwnerDeviceRemovalFlow() {
    window.resize(800, 600);
    window.show();
    std::vector<Override> all = world.overrides();
    all.push_back(Override::of(databaseProvider, ComputedProvider<AppDatabase*>(
                                                     u"databaseProvider"_s, [this](Ref&) { return db.get(); })));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, kv));
    all.push_back(Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                                   u"sodiumProvider"_s, [sodium = sodium](Ref&) {
                                                     return std::optional(QtFuture::makeReadyFuture(sodium));
                                                   })));
    all.push_back(Override::of(enrollmentDeviceIdProvider,
                               FutureProvider<QString>(u"enrollmentDeviceIdProvider"_s, [](Ref&) {
                                 return std::optional(QtFuture::makeReadyFuture(u"dev-me-001122"_s));
                               })));
    all.push_back(constant<std::shared_ptr<SignOutEverywhereTransport>>(signOutEverywhereTransportProvider,
                                                                       signOutTransport()));
    all.push_back(appLostDeviceActionsOverride());
    container = std::make_unique<StateContainer>(std::move(all));
  }
  ~OwnerDeviceRemovalFlow() override {
    functions.releaseHeld();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(widget) != nullptr) delete widget;
    }
  }

  std::shared_ptr<SignOutEverywhereTransport> signOutTransport() {
    CloudFunctionSignOutEverywhereSetup setup;
    setup.idToken = [] { return QtFuture::makeReadyFuture(std::optional<QString>(u"token-1"_s)); };
    setup.refreshedIdToken = [this] {
      ++refreshes;
      return QtFuture::makeReadyFuture(std::optional<QString>(u"token-2"_s));
    };
    setup.functionsBase = QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(functions.port())));
    setup.allowLoopbackHttp = true;
    setup.clock = clock;
    return std::make_shared<CloudFunctionSignOutEverywhereTransport>(std::move(setup));
  }

  QStringList pending() {
    QFuture<QStringList> read = LostDevicePendingStore(kv).read(kUser);
    EXPECT_TRUE(spinUntil([&] { return read.isFinished(); }));
    return read.result();
  }

  // The lost-device dialog once its run is over.
  QPointer<OwnerDeviceLostProgressDialog> lostDialogDone() {
    QPointer<OwnerDeviceLostProgressDialog> dialog;
    EXPECT_TRUE(spinUntil([&] { return !(dialog = openDialog<OwnerDeviceLostProgressDialog>()).isNull(); }));
    if (dialog.isNull()) return dialog;
    EXPECT_TRUE(spinUntil([&] { return !dialog->running(); }));
    return dialog;
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  QWidget window;
  testsupport::SignInWorld world;
  FakeCloudFunctions functions;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  int refreshes = 0;
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv =
      std::make_shared<const KeychainKeyValueStore>(secrets, HostChannels(), std::make_shared<SyncIdentityWipeState>());
  std::unique_ptr<StateContainer> container;
};

TEST_F(OwnerDeviceRemovalFlow, RemoveButtonReachesTheOrchestratorWhichRefusesWithoutTheAnchorKey) {
  std::unique_ptr<QWidget> row(removeDeviceButton(*container, lostRecord(), kUser, &window));
  auto* button = dynamic_cast<QPushButton*>(row.get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->objectName(), u"remove-device-"_s + kLost);
  EXPECT_EQ(button->text(), u"Remove device"_s);
  button->show();
  QTest::mouseClick(button, Qt::LeftButton);
  QPointer<OwnerDeviceRemoveChoiceDialog> choice;
  ASSERT_TRUE(spinUntil([&] { return !(choice = openDialog<OwnerDeviceRemoveChoiceDialog>()).isNull(); }));
  QTest::mouseClick(choice->findChild<QPushButton*>(u"owner-device-remove-choice-remove"_s), Qt::LeftButton);
  QPointer<OwnerDeviceRemoveProgressDialog> progress;
  ASSERT_TRUE(spinUntil([&] { return !(progress = openDialog<OwnerDeviceRemoveProgressDialog>()).isNull(); }));
  ASSERT_TRUE(spinUntil([&] { return !progress->running(); }));
  EXPECT_EQ(shownLines(*progress, u"owner-device-remove-line"_s),
            QStringList{u"The removal could not start: "_s + QString::fromUtf8(removal_refusal::kNoAnchorKey)});
  EXPECT_FALSE(showsButton(*progress, u"removal-progress-try-again"_s));
  testsupport::saveScreenshot(*progress, u"owner-device-remove-flow-refused"_s);
  QTest::mouseClick(progress->findChild<QPushButton*>(u"removal-progress-close"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return progress.isNull() || !progress->isVisible(); }));
  EXPECT_TRUE(functions.calls(kPath).empty());
}

TEST_F(OwnerDeviceRemovalFlow, DismissingTheChoiceRemovesNothing) {
  QFuture<void> flow = confirmAndRemoveActiveDevice(*container, &window, lostRecord(), kUser);
  QPointer<OwnerDeviceRemoveChoiceDialog> choice;
  ASSERT_TRUE(spinUntil([&] { return !(choice = openDialog<OwnerDeviceRemoveChoiceDialog>()).isNull(); }));
  QTest::keyClick(choice, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return flow.isFinished(); }));
  EXPECT_TRUE(openDialog<RemovalProgressDialog>().isNull());
  EXPECT_TRUE(pending().isEmpty());
}

TEST_F(OwnerDeviceRemovalFlow, RunnerStopsBeforeBuildingOnceTheCallerIsGone) {
  int asked = 0;
  QFuture<std::optional<OwnerDeviceRemovalResult>> run = runOwnerDeviceRemoval(*container, kLost, kUser, [&] {
    ++asked;
    return false;
  });
  ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
  EXPECT_FALSE(run.result().has_value());
  EXPECT_EQ(asked, 1);
}

// Each answer of the function as the lost-device dialog tells it: the
// removal is refused here (no anchor key), so the device waits in the
// pending list whatever the sign-out gave.
TEST_F(OwnerDeviceRemovalFlow, LostDeviceSignOutEverywhereAgainstTheFunction) {
  const QString removalFailed = kOwnerDeviceLostRemovalRefusedCopy(QString::fromUtf8(removal_refusal::kNoAnchorKey));
  const QString retry = u"Signing out everywhere did not complete, so this device stays signed in. Try again."_s;
  struct Case {
    const char* name;
    std::vector<FakeCloudFunctions::Answer> answers;
    bool hang;
    QString signOutLine;
    bool tryAgain;
    bool signsOutHere;
    int refreshes;
  };
  const std::vector<Case> cases = {
      {"200", {{200, "{}"}}, false, u"Signed out everywhere."_s, false, true, 0},
      {"401 twice", {{401, "{}"}, {401, "{}"}}, false, retry, true, false, 1},
      {"429",
       {{429, R"({"error":"limit"})"}},
       false,
       u"Signing out everywhere was asked for too many times today. Try again tomorrow."_s,
       false,
       false,
       0},
      {"500", {{500, "boom"}}, false, retry, true, false, 0},
      {"hang", {{200, "{}", true}}, true, retry, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    functions.script(kPath, c.answers);
    const std::size_t callsBefore = functions.calls(kPath).size();
    const std::size_t signOutsBefore = world.actions->named(u"signOut"_s).size();
    refreshes = 0;
    QFuture<void> flow = confirmAndRemoveActiveDevice(*container, &window, lostRecord(), kUser, true);
    QPointer<OwnerDeviceLostConfirmDialog> confirm;
    ASSERT_TRUE(spinUntil([&] { return !(confirm = openDialog<OwnerDeviceLostConfirmDialog>()).isNull(); }));
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"owner-device-lost-confirm-remove"_s), Qt::LeftButton);
    if (c.hang) {
      ASSERT_TRUE(spinUntil([&] { return functions.calls(kPath).size() == callsBefore + 1; }));
      QPointer<OwnerDeviceLostProgressDialog> running;
      ASSERT_TRUE(spinUntil([&] { return !(running = openDialog<OwnerDeviceLostProgressDialog>()).isNull(); }));
      EXPECT_TRUE(running->running());
      // A running flow keeps its dialog.
      QTest::keyClick(running, Qt::Key_Escape);
      EXPECT_TRUE(running->isVisible());
      clock->advance(std::chrono::seconds(30));
    }
    if (c.signsOutHere) {
      ASSERT_TRUE(spinUntil([&] { return world.actions->named(u"signOut"_s).size() == signOutsBefore + 1; }));
      world.actions->named(u"signOut"_s).back().succeed();
    }
    QPointer<OwnerDeviceLostProgressDialog> dialog = lostDialogDone();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(shownLines(*dialog, u"owner-device-lost-line"_s), (QStringList{removalFailed, c.signOutLine}));
    EXPECT_EQ(showsButton(*dialog, u"removal-progress-try-again"_s), c.tryAgain);
    EXPECT_EQ(world.actions->named(u"signOut"_s).size(), signOutsBefore + (c.signsOutHere ? 1 : 0));
    EXPECT_EQ(refreshes, c.refreshes);
    EXPECT_EQ(pending(), QStringList{kLost});
    testsupport::saveScreenshot(*dialog, u"owner-device-lost-flow-"_s + QString::fromLatin1(c.name).replace(u' ', u'-'));
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"removal-progress-close"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return flow.isFinished(); }));
    functions.releaseHeld();
  }
}

// A retry after a failed sign-out asks the function again; this computer's
// own sign-out failing only says so.
TEST_F(OwnerDeviceRemovalFlow, TryAgainAfterAFailedSignOutSignsOutEverywhere) {
  functions.script(kPath, {{500, "boom"}, {200, "{}"}});
  QFuture<void> flow = showOwnerDeviceLostProgressDialog(*container, &window, kLost, kUser);
  QPointer<OwnerDeviceLostProgressDialog> dialog = lostDialogDone();
  ASSERT_FALSE(dialog.isNull());
  QPushButton* retry = dialog->findChild<QPushButton*>(u"removal-progress-try-again"_s);
  ASSERT_TRUE(showsButton(*dialog, u"removal-progress-try-again"_s));
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return world.actions->named(u"signOut"_s).size() == 1; }));
  world.actions->named(u"signOut"_s).back().fail(std::make_exception_ptr(StateError("keychain locked")));
  ASSERT_TRUE(spinUntil([&] { return !dialog->running(); }));
  EXPECT_EQ(functions.calls(kPath).size(), 2u);
  const QStringList lines = shownLines(*dialog, u"owner-device-lost-line"_s);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1], u"Signed out everywhere."_s);
  EXPECT_EQ(lines[2],
            u"Its sessions are revoked, but this device could not sign itself out. Sign out from Settings."_s);
  EXPECT_FALSE(showsButton(*dialog, u"removal-progress-try-again"_s));
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"removal-progress-close"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return flow.isFinished(); }));
}

TEST_F(OwnerDeviceRemovalFlow, SignOutHereWithoutSignInActionsFails) {
  std::vector<Override> bare = {constant<std::shared_ptr<SignInActions>>(signInActionsProvider, nullptr)};
  StateContainer none(std::move(bare));
  AppLostDeviceActions actions(none);
  try {
    (void)actions.signOutHere();
    FAIL() << "signed out without sign-in actions";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "no sign-out action is available on this build");
  }
}

}  // namespace
}  // namespace pv
