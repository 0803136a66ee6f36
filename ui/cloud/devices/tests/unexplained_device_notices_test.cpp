// The unexplained device notices: which findings give which notice, in
// what order, under which key and how often; what "This was me" keeps
// across restarts and "Not now" does not; a failing store read as empty;
// the removal actions left out where removing is refused; and the area's
// height following the window within its clamp.
#include "ui/cloud/devices/unexplained_device_notices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/preferences/document_preferences.h"
#include "app/platform/host_channels.h"
#include "app/state/platform_values.h"
#include "app/state/telemetry_values.h"
#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "core/crypto/secret_bytes.h"
#include "core/tests/test_application.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/cloud_page.h"
#include "ui/cloud/devices/owner_device_removal_dialogs.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/devices/unexplained_device_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;
using Outcome = DeviceTrustOutcome;

const QString kUser = u"u1"_s;

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

DeviceEnrollmentRecord device(const QString& id, const std::optional<QString>& name, const QString& model = {}) {
  DeviceEnrollmentRecord record;
  record.deviceId = id;
  record.name = name;
  record.model = model;
  record.os = u"Linux"_s;
  record.status = u"active"_s;
  return record;
}

DeviceTrustFinding finding(const DeviceEnrollmentRecord& record, Outcome outcome,
                           const std::optional<DeviceEnrollmentRecord>& via = std::nullopt,
                           const std::optional<QString>& target = std::nullopt, bool removable = true) {
  DeviceTrustFinding made;
  made.device = record;
  made.outcome = outcome;
  made.via = via;
  made.checkTargetDeviceId = target;
  made.removable = removable;
  return made;
}

// Every kind of finding once, and the ones that collapse or fall back.
DeviceTrustReport everyKind(int activeDevices) {
  const DeviceEnrollmentRecord approver = device(u"dev-approver-aaaaaa"_s, u"Office iMac"_s);
  DeviceTrustReport report;
  report.activeDeviceCount = activeDevices;
  report.findings = {
      finding(device(u"dev-me-000001"_s, u"This laptop"_s), Outcome::checkedHere),
      finding(device(u"dev-added-1-bbbbbb"_s, u"Pixel"_s), Outcome::checkedViaGenesisSigner, approver,
              approver.deviceId),
      finding(device(u"dev-added-2-cccccc"_s, u"iPad"_s), Outcome::checkedViaGenesisSigner, approver,
              approver.deviceId),
      finding(device(u"dev-genesis-dddddd"_s, u"Old Mac"_s), Outcome::genesisSigner),
      finding(device(u"dev-self-eeeeee"_s, u"Restored PC"_s), Outcome::selfSetUp),
      finding(device(u"dev-nameless-ffffff"_s, std::nullopt), Outcome::unexplained),
      finding(device(u"dev-orphan-gggggg"_s, u"Phone"_s), Outcome::checkedViaGenesisSigner),
      finding(device(u"dev-unreadable-hhhhhh"_s, std::nullopt), Outcome::unexplained, std::nullopt, std::nullopt,
              false),
  };
  return report;
}

QStringList keysOf(const QList<UnexplainedNotice>& notices) {
  QStringList keys;
  for (const UnexplainedNotice& notice : notices) keys.append(notice.key);
  return keys;
}

QStringList buttonsOf(const UnexplainedNotice& notice) {
  QStringList keys;
  for (const UnexplainedNoticeButton& button : notice.buttons) keys.append(button.key);
  return keys;
}

TEST(UnexplainedDeviceNoticeRules, OrderKeysAndDeduplication) {
  const DeviceTrustReport report = everyKind(33);
  UnexplainedNoticeInputs inputs;
  inputs.report = &report;
  inputs.shortName = u"ThinkPad"_s;
  inputs.removalBlocked = false;
  const QList<UnexplainedNotice> notices = unexplainedDeviceNotices(inputs);
  EXPECT_EQ(keysOf(notices), (QStringList{u"unexplained-notice-overflow"_s,
                                          u"unexplained-notice-added-by-dev-approver-aaaaaa"_s,
                                          u"unexplained-notice-signer-dev-genesis-dddddd"_s,
                                          u"unexplained-notice-self-dev-self-eeeeee"_s,
                                          u"unexplained-notice-unconfirmed-dev-nameless-ffffff"_s,
                                          u"unexplained-notice-unconfirmed-dev-orphan-gggggg"_s,
                                          u"unexplained-notice-unconfirmed-dev-unreadable-hhhhhh"_s}));
  ASSERT_EQ(notices.size(), 7);
  EXPECT_EQ(notices[0].text(), u"Your account lists 33 active devices; your ThinkPad checks 32. Remove the ones you no "
                               u"longer use. Removing a device doesn't change your keys."_s);
  EXPECT_EQ(buttonsOf(notices[0]), QStringList{u"unexplained-review-devices"_s});
  EXPECT_EQ(notices[1].text(), u"Added by \"Office iMac\" (…aaaaaa); your ThinkPad hasn't checked it."_s);
  EXPECT_EQ(buttonsOf(notices[1]), QStringList{u"unexplained-check-dev-approver-aaaaaa"_s});
  EXPECT_EQ(notices[1].buttons[0].deviceId, u"dev-approver-aaaaaa"_s);
  EXPECT_EQ(notices[2].text(), u"A device called \"Old Mac\" (…dddddd) set up sync for your account; your ThinkPad "
                               u"hasn't checked it."_s);
  EXPECT_EQ(buttonsOf(notices[2]), QStringList{u"unexplained-check-dev-genesis-dddddd"_s});
  ASSERT_EQ(notices[3].spans.size(), 2);
  EXPECT_TRUE(notices[3].spans[0].bold);
  EXPECT_FALSE(notices[3].spans[1].bold);
  EXPECT_EQ(notices[3].text(),
            u"A device called \"Restored PC\" (…eeeeee) set itself up without another of your devices adding it. That "
            u"is what restoring with your recovery code looks like. It is also what someone with your password could "
            u"do. If you didn't restore a device, remove it, sign out everywhere, then change your password."_s);
  EXPECT_EQ(buttonsOf(notices[3]), (QStringList{u"unexplained-remove-dev-self-eeeeee"_s,
                                                u"unexplained-sign-out-everywhere-dev-self-eeeeee"_s,
                                                u"unexplained-this-was-me-dev-self-eeeeee"_s}));
  EXPECT_EQ(notices[4].text(),
            u"Your ThinkPad can't confirm who added a device called \"a device\" (…ffffff). If you don't recognise it, "
            u"someone may have your password. Remove it, sign out everywhere, then change your password. Removing it "
            u"doesn't change your keys."_s);
  EXPECT_EQ(buttonsOf(notices[4]), (QStringList{u"unexplained-remove-dev-nameless-ffffff"_s,
                                                u"unexplained-sign-out-everywhere-dev-nameless-ffffff"_s,
                                                u"unexplained-not-now-dev-nameless-ffffff"_s}));
  ASSERT_TRUE(notices[4].buttons[0].record.has_value());
  EXPECT_EQ(notices[4].buttons[0].record->deviceId, u"dev-nameless-ffffff"_s);
  // An entry the ring will not let go of offers no removal.
  EXPECT_EQ(buttonsOf(notices[6]), QStringList{u"unexplained-not-now-dev-unreadable-hhhhhh"_s});
}

TEST(UnexplainedDeviceNoticeRules, WhatHidesANotice) {
  struct Case {
    const char* name;
    int activeDevices;
    std::set<QString> acknowledged;
    std::set<QString> notNow;
    bool removalBlocked;
    QStringList keys;
    QStringList selfButtons;  // of the self-set-up notice when shown
  };
  const QString self = u"dev-self-eeeeee"_s;
  const QString nameless = u"dev-nameless-ffffff"_s;
  const QStringList allButOverflow = {u"unexplained-notice-added-by-dev-approver-aaaaaa"_s,
                                      u"unexplained-notice-signer-dev-genesis-dddddd"_s,
                                      u"unexplained-notice-self-dev-self-eeeeee"_s,
                                      u"unexplained-notice-unconfirmed-dev-nameless-ffffff"_s,
                                      u"unexplained-notice-unconfirmed-dev-orphan-gggggg"_s,
                                      u"unexplained-notice-unconfirmed-dev-unreadable-hhhhhh"_s};
  QStringList withoutSelf = allButOverflow;
  withoutSelf.removeAll(u"unexplained-notice-self-dev-self-eeeeee"_s);
  QStringList withoutNameless = allButOverflow;
  withoutNameless.removeAll(u"unexplained-notice-unconfirmed-dev-nameless-ffffff"_s);
  const std::vector<Case> cases = {
      {"32 devices: no overflow", 32, {}, {}, false, allButOverflow, {}},
      {"acknowledged", 5, {self}, {}, false, withoutSelf, {}},
      {"not now", 5, {}, {nameless}, false, withoutNameless, {}},
      // Each hides only its own kind.
      {"not now spares self set-up", 5, {}, {self}, false, allButOverflow, {}},
      {"acknowledged spares unexplained", 5, {nameless}, {}, false, allButOverflow, {}},
      {"removal blocked", 5, {}, {}, true, allButOverflow, {u"unexplained-this-was-me-dev-self-eeeeee"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceTrustReport report = everyKind(c.activeDevices);
    UnexplainedNoticeInputs inputs;
    inputs.report = &report;
    inputs.acknowledged = c.acknowledged;
    inputs.notNow = c.notNow;
    inputs.shortName = u"computer"_s;
    inputs.removalBlocked = c.removalBlocked;
    const QList<UnexplainedNotice> notices = unexplainedDeviceNotices(inputs);
    EXPECT_EQ(keysOf(notices), c.keys);
    if (!c.selfButtons.isEmpty()) {
      for (const UnexplainedNotice& notice : notices) {
        if (notice.key.endsWith(self)) {
          EXPECT_EQ(buttonsOf(notice), c.selfButtons);
        }
      }
    }
  }
  UnexplainedNoticeInputs none;
  EXPECT_TRUE(unexplainedDeviceNotices(none).isEmpty());
  DeviceTrustReport allChecked;
  allChecked.activeDeviceCount = 2;
  allChecked.findings = {finding(device(u"a"_s, u"A"_s), Outcome::checkedHere)};
  none.report = &allChecked;
  EXPECT_TRUE(unexplainedDeviceNotices(none).isEmpty());
}

TEST(UnexplainedDeviceNoticeRules, NamesAndHeightClamp) {
  EXPECT_EQ(unexplainedDeviceLabel(device(u"dev-1"_s, std::nullopt)), u"\"a device\" (…dev-1)"_s);
  EXPECT_EQ(unexplainedDeviceLabel(device(u"dev-123456789"_s, u"  \u202EMy\tPhone "_s)), u"\"My Phone\" (…456789)"_s);
  EXPECT_EQ(unexplainedDeviceName(device(u"d"_s, u" \u200E "_s, u"Pixel 8"_s)), u"Pixel 8"_s);
  const std::pair<int, int> heights[] = {{0, 160}, {400, 160}, {600, 210}, {1000, 350}, {2000, 360}};
  for (const auto& [window, limit] : heights) EXPECT_EQ(unexplainedNoticeAreaMaxHeight(window), limit) << window;
}

// Preferences whose every call fails.
class BrokenPreferences final : public PlatformPreferences {
 public:
  [[nodiscard]] std::optional<bool> boolean(const QString&) const override { throw std::runtime_error("unreadable"); }
  void setBoolean(const QString&, bool) override { throw std::runtime_error("unwritable"); }
  [[nodiscard]] std::optional<QStringList> stringList(const QString&) const override {
    throw std::runtime_error("unreadable");
  }
  void setStringList(const QString&, const QStringList&) override { throw std::runtime_error("unwritable"); }
};

TEST(UnexplainedDeviceAckStoreTest, KeepsSortedIdsPerUserAcrossRestartsAndReadsAFailingStoreAsEmpty) {
  testsupport::ensureApplication();
  QTemporaryDir folder;
  const QString path = folder.filePath(u"prefs.ini"_s);
  {
    const SharedPreferencesAckStore store(std::make_shared<QSettingsPreferences>(path));
    store.add(kUser, u"dev-b"_s).waitForFinished();
    store.add(kUser, u"dev-a"_s).waitForFinished();
    store.add(kUser, u"dev-b"_s).waitForFinished();
    store.add(u"u2"_s, u"dev-c"_s).waitForFinished();
  }
  // A new run reads what the last one kept.
  const SharedPreferencesAckStore again(std::make_shared<QSettingsPreferences>(path));
  EXPECT_EQ(again.read(kUser).result(), (std::set<QString>{u"dev-a"_s, u"dev-b"_s}));
  EXPECT_EQ(again.read(u"u3"_s).result(), std::set<QString>());
  QSettings stored(path, QSettings::IniFormat);
  EXPECT_EQ(stored.value(QString::fromLatin1(kUnexplainedDeviceAckPrefix) + kUser).toStringList(),
            (QStringList{u"dev-a"_s, u"dev-b"_s}));

  const SharedPreferencesAckStore broken(std::make_shared<BrokenPreferences>());
  EXPECT_EQ(broken.read(kUser).result(), std::set<QString>());
  EXPECT_NO_THROW(broken.add(kUser, u"dev-a"_s).waitForFinished());
}

// The notices on a page-like parent with the tab bar, over a report the test
// gives.
class UnexplainedDeviceNoticesScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 700);
    auto* column = new QVBoxLayout(&window);
    page = new QWidget(&window);
    column->addWidget(page);
    pageColumn = new QVBoxLayout(page);
    tabs = new QTabWidget(page);
    tabs->setObjectName(u"device-enrollment-tabs"_s);
    tabs->addTab(new QWidget(tabs), u"This device"_s);
    tabs->addTab(new QWidget(tabs), u"Other devices"_s);
    pageColumn->addWidget(tabs, 1);
    start();
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(widget) != nullptr) delete widget;
    }
  }

  // A fresh container and host, as after a restart of the application.
  void start() {
    delete host.data();
    container.reset();
    std::vector<Override> all;
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, kv));
    all.push_back(constant<std::shared_ptr<PlatformPreferences>>(
        platformPreferencesProvider, std::make_shared<QSettingsPreferences>(folder.filePath(u"prefs.ini"_s))));
    all.push_back(constant<DeviceModelReader>(deviceModelReaderProvider,
                                              [] { return std::optional<QString>(u"ThinkPad X1"_s); }));
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constant<DeviceTrustReportRead>(deviceTrustReportReadOverrideProvider, [this](const QString&) {
      ++reads;
      if (reportFails) {
        return QtFuture::makeExceptionalFuture<std::shared_ptr<const DeviceTrustReport>>(
            std::make_exception_ptr(std::runtime_error("ring unreadable")));
      }
      return QtFuture::makeReadyFuture(report ? std::make_shared<const DeviceTrustReport>(*report)
                                              : std::shared_ptr<const DeviceTrustReport>());
    }));
    container = std::make_unique<StateContainer>(std::move(all));
    host = unexplainedDeviceNoticesHost(*container, kUser, page);
    pageColumn->insertWidget(0, host);
    window.show();
  }
  void holdAnchorKey() {
    QFuture<bool> written = AnchorKeyStore(kv).write(kUser, SecretBytes::copyOf(QByteArray(32, '\x07')), 1);
    ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
  }
  UnexplainedDeviceNotices* area() const {
    return host ? dynamic_cast<UnexplainedDeviceNotices*>(host->findChild<QWidget*>(u"unexplained-device-notices"_s)) : nullptr;
  }
  QPushButton* button(const QString& key) const {
    if (area() == nullptr) return nullptr;
    for (QPushButton* found : area()->findChildren<QPushButton*>(key)) {
      if (found->isVisibleTo(area())) return found;
    }
    return nullptr;
  }
  bool shows(const QString& key) const {
    if (area() == nullptr || !area()->isVisible()) return false;
    for (QWidget* card : area()->findChildren<QWidget*>(key)) {
      if (card->isVisibleTo(area())) return true;
    }
    return false;
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  QTemporaryDir folder;
  QWidget window;
  QWidget* page = nullptr;
  QVBoxLayout* pageColumn = nullptr;
  QTabWidget* tabs = nullptr;
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv =
      std::make_shared<const KeychainKeyValueStore>(secrets, HostChannels(), std::make_shared<SyncIdentityWipeState>());
  std::optional<DeviceTrustReport> report = everyKind(33);
  bool reportFails = false;
  std::shared_ptr<testsupport::RecordingReporter> reporter = std::make_shared<testsupport::RecordingReporter>();
  int reads = 0;
  std::unique_ptr<StateContainer> container;
  QPointer<QWidget> host;
};

TEST_F(UnexplainedDeviceNoticesScreen, RemovalActionsFollowTheEligibility) {
  // Without the anchor key this computer may not remove: no removal actions.
  ASSERT_TRUE(spinUntil([&] { return shows(u"unexplained-notice-self-dev-self-eeeeee"_s); }));
  ASSERT_TRUE(spinUntil([&] { return button(u"unexplained-this-was-me-dev-self-eeeeee"_s) != nullptr; }));
  EXPECT_EQ(button(u"unexplained-remove-dev-self-eeeeee"_s), nullptr);
  EXPECT_EQ(button(u"unexplained-sign-out-everywhere-dev-nameless-ffffff"_s), nullptr);
  testsupport::saveScreenshot(window, u"unexplained-device-notices-removal-blocked"_s);

  holdAnchorKey();
  refreshHeldAccountKey(*container);
  ASSERT_TRUE(spinUntil([&] { return button(u"unexplained-remove-dev-self-eeeeee"_s) != nullptr; }));
  EXPECT_NE(button(u"unexplained-sign-out-everywhere-dev-nameless-ffffff"_s), nullptr);
  EXPECT_TRUE(area()->findChild<QWidget*>(u"unexplained-notice-overflow"_s) != nullptr);
  // Scrolled to the end, the last notice shows in the picture too.
  testsupport::saveScreenshot(window, u"unexplained-device-notices"_s);
  QTest::mouseClick(button(u"unexplained-remove-dev-self-eeeeee"_s), Qt::LeftButton);
  QPointer<OwnerDeviceRemoveChoiceDialog> choice;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = dynamic_cast<OwnerDeviceRemoveChoiceDialog*>(widget); dialog && dialog->isVisible()) {
        choice = dialog;
      }
    }
    return !choice.isNull();
  }));
  QTest::keyClick(choice, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return choice.isNull() || !choice->isVisible(); }));
  // Sign out everywhere goes straight to the lost-device confirmation.
  QTest::mouseClick(button(u"unexplained-sign-out-everywhere-dev-nameless-ffffff"_s), Qt::LeftButton);
  QPointer<OwnerDeviceLostConfirmDialog> lost;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = dynamic_cast<OwnerDeviceLostConfirmDialog*>(widget); dialog && dialog->isVisible()) {
        lost = dialog;
      }
    }
    return !lost.isNull();
  }));
  QTest::keyClick(lost, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return lost.isNull() || !lost->isVisible(); }));
}

TEST_F(UnexplainedDeviceNoticesScreen, CheckReviewThisWasMeAndNotNow) {
  ASSERT_TRUE(spinUntil([&] { return button(u"unexplained-review-devices"_s) != nullptr; }));
  QTest::mouseClick(button(u"unexplained-review-devices"_s), Qt::LeftButton);
  EXPECT_EQ(tabs->currentIndex(), 1);

  QTest::mouseClick(button(u"unexplained-check-dev-approver-aaaaaa"_s), Qt::LeftButton);
  EXPECT_EQ(container->read(verifyApproverRequestProvider), std::optional<QString>(u"dev-approver-aaaaaa"_s));

  QTest::mouseClick(button(u"unexplained-not-now-dev-nameless-ffffff"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return !shows(u"unexplained-notice-unconfirmed-dev-nameless-ffffff"_s); }));
  QTest::mouseClick(button(u"unexplained-this-was-me-dev-self-eeeeee"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return !shows(u"unexplained-notice-self-dev-self-eeeeee"_s); }));
  EXPECT_TRUE(shows(u"unexplained-notice-signer-dev-genesis-dddddd"_s));

  // After a restart the acknowledgement holds and the dismissal does not.
  start();
  ASSERT_TRUE(spinUntil([&] { return shows(u"unexplained-notice-unconfirmed-dev-nameless-ffffff"_s); }));
  EXPECT_FALSE(shows(u"unexplained-notice-self-dev-self-eeeeee"_s));
}

TEST_F(UnexplainedDeviceNoticesScreen, AreaTakesNoRoomWithoutNoticesAndFollowsTheWindowsHeight) {
  ASSERT_TRUE(spinUntil([&] { return area() != nullptr && area()->isVisible(); }));
  window.resize(900, 600);
  EXPECT_TRUE(spinUntil([&] { return area()->maximumHeight() == 210; }));
  window.resize(900, 2000);
  EXPECT_TRUE(spinUntil([&] { return area()->maximumHeight() == 360; }));
  EXPECT_TRUE(spinUntil([&] { return area()->height() <= 360 && area()->height() > 160; }));

  DeviceTrustReport checked;
  checked.activeDeviceCount = 2;
  checked.findings = {finding(device(u"a"_s, u"A"_s), Outcome::checkedHere)};
  report = checked;
  refreshDeviceTrustReport(*container, kUser);
  EXPECT_TRUE(spinUntil([&] { return host != nullptr && !host->isVisible(); }));
  EXPECT_EQ(reads, 2);
  // No report at all shows nothing either.
  report.reset();
  refreshDeviceTrustReport(*container, kUser);
  EXPECT_TRUE(spinUntil([&] { return reads == 3; }));
  EXPECT_FALSE(host->isVisible());
  // Nor does one that cannot be made, which is reported once.
  reportFails = true;
  refreshDeviceTrustReport(*container, kUser);
  EXPECT_TRUE(spinUntil([&] { return reporter->errors.size() == 1; }));
  EXPECT_FALSE(host->isVisible());
}

}  // namespace
}  // namespace pv
