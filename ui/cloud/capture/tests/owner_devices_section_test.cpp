#include "ui/cloud/capture/owner_devices_section.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QTimeZone>
#include <QToolButton>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/flows/capture/tests/capture_test_support.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/date_format.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/testing/test_database.h"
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

const QString kOwner = u"owner-1"_s;
const CapturePartitionKey kKey{u"doc-1"_s, kOwner, u"part-1"_s};
const SettableProvider<std::optional<QString>> testEmail(u"testOwnerDevicesEmail"_s, u"ada@example.com"_s);

class FakeOwnerDevices final : public OwnerDevicesTransport {
 public:
  QList<OwnerDeviceMarker> markers;
  bool hold = false;
  mutable std::shared_ptr<QPromise<QList<OwnerDeviceMarker>>> held;
  mutable int listings = 0;
  QFuture<QList<OwnerDeviceMarker>> listOwnerDevices(const QString&, const QString&, const QString&) const override {
    ++listings;
    if (hold) {
      held = std::make_shared<QPromise<QList<OwnerDeviceMarker>>>();
      held->start();
      return held->future();
    }
    return QtFuture::makeReadyFuture<QList<OwnerDeviceMarker>>(QList<OwnerDeviceMarker>(markers));
  }
  QFuture<void> deleteOwnerDevice(const QString&, const QString&, const QString&, const QString&) const override {
    throw std::logic_error("the card only shows");
  }
  QFuture<void> deleteDevicePushToken(const QString&, const QString&) const override {
    throw std::logic_error("the card only shows");
  }
};

// Device lookups only.
class FakeRing final : public EnrollmentRingTransport {
 public:
  std::map<QString, DeviceEnrollmentRecord> devices;
  std::set<QString> failing;
  mutable std::vector<QString> lookups;
  QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString& id, const QString& uid) const override {
    if (uid != kOwner) throw std::logic_error("ring of another account");
    lookups.push_back(id);
    if (failing.contains(id)) {
      return QtFuture::makeExceptionalFuture<std::optional<DeviceEnrollmentRecord>>(
          std::make_exception_ptr(std::runtime_error("ring down")));
    }
    const auto found = devices.find(id);
    return QtFuture::makeReadyFuture(found == devices.end() ? std::optional<DeviceEnrollmentRecord>()
                                                            : std::optional(found->second));
  }
  QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString&) const override {
    return fault<std::vector<DeviceEnrollmentRecord>>();
  }
  QFuture<RingDeviceList> listDevicesReporting(const QString&) const override { return fault<RingDeviceList>(); }
  QFuture<RingDeviceFetch> fetchDeviceReporting(const QString&, const QString&) const override {
    return fault<RingDeviceFetch>();
  }
  QFuture<void> createPendingDevice(const PendingDevice&, const QString&) const override { return fault<void>(); }
  QFuture<void> activateDevice(std::int64_t, const QString&, const QString&) const override { return fault<void>(); }
  QFuture<void> revokeDevice(const QString&, const QString&) const override { return fault<void>(); }
  QFuture<void> renameDevice(const QString&, const QString&, const QString&) const override { return fault<void>(); }
  QFuture<void> backfillAppKind(const QString&, const QString&) const override { return fault<void>(); }
  QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch&, const QString&) const override {
    return fault<GenesisRootBatchResult>();
  }
  QFuture<void> writeApprovalKeys(const ApprovalKeys&, const QString&) const override { return fault<void>(); }
  QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation&, const QString&) const override {
    return fault<void>();
  }
  QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(const QString&, std::int64_t,
                                                                              const QString&) const override {
    return fault<std::optional<WrappedAnchorKeyWire>>();
  }
  QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(const QString&, std::int64_t,
                                                                                const QString&) const override {
    return fault<std::optional<WrappedCabinetKeyWire>>();
  }

 private:
  template <class T>
  static QFuture<T> fault() {
    throw std::logic_error("not used by the card");
  }
};

DeviceEnrollmentRecord ringEntry(const QString& id, const QString& model, std::optional<QString> name,
                                 const QString& status = u"active"_s) {
  DeviceEnrollmentRecord record;
  record.deviceId = id;
  record.model = model;
  record.name = std::move(name);
  record.status = status;
  return record;
}

// 23:30 on 5 March 2024 in Los Angeles, already the 6th in UTC.
const std::int64_t kLateOnTheFifth =
    QDateTime(QDate(2024, 3, 6), QTime(7, 30), QTimeZone::utc()).toMSecsSinceEpoch();

class OwnerDevicesSectionTest : public ::testing::Test {
 protected:
  OwnerDevicesSectionTest() {
    testsupport::ensureApplication();
    window.resize(640, 420);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
  }
  ~OwnerDevicesSectionTest() override { delete card.data(); }

  void SetUp() override {
    container = std::make_unique<StateContainer>(std::vector<Override>{
        constantValue<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter),
        Override::of(currentUserEmailProvider, ComputedProvider<std::optional<QString>>(
                                                   u"email"_s, [](Ref& ref) { return ref.watch(testEmail); })),
        constantValue<std::shared_ptr<const OwnerDevicesTransport>>(ownerDevicesTransportProvider, markers),
        constantValue<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, ring),
        constantValue<LoftdeskDateFormat>(loftdeskDateFormatProvider, LoftdeskDateFormat(DateOrder::dayFirst)),
    });
  }

  void open() {
    card = new OwnerDevicesSection(*container, kKey, &window);
    card->resize(window.size());
    card->show();
  }
  std::vector<QString> shownTexts(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QString> texts;
    for (QLabel* label : window.findChildren<QLabel*>(name)) {
      if (label->isVisibleTo(&window)) texts.push_back(label->text());
    }
    return texts;
  }
  bool loaded() {
    return !shownTexts(u"owner-devices-empty"_s).empty() || !shownTexts(u"owner-device-label"_s).empty();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<FakeOwnerDevices> markers = std::make_shared<FakeOwnerDevices>();
  std::shared_ptr<FakeRing> ring = std::make_shared<FakeRing>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<OwnerDevicesSection> card;
};

// In the transport's order, one lookup after another; a revoked phone is
// left out and one without a ring record is "that device"; the day joined
// is the local one.
TEST_F(OwnerDevicesSectionTest, TheOwnersPhonesAreListedWithRevokedOnesLeftOut) {
  const testing::ScopedLocalZone zone("America/Los_Angeles");
  markers->markers = {{u"phone-named-ABC123"_s, kLateOnTheFifth},
                      {u"phone-revoked-999999"_s, kLateOnTheFifth},
                      {u"phone-model-DEF456"_s, kLateOnTheFifth},
                      {u"short"_s, kLateOnTheFifth}};
  ring->devices[u"phone-named-ABC123"_s] = ringEntry(u"phone-named-ABC123"_s, u"Pixel 8"_s, u"Work phone"_s);
  ring->devices[u"phone-revoked-999999"_s] =
      ringEntry(u"phone-revoked-999999"_s, u"iPhone"_s, u"Old"_s, u"revoked"_s);
  ring->devices[u"phone-model-DEF456"_s] = ringEntry(u"phone-model-DEF456"_s, u"iPhone 15"_s, u""_s);
  open();
  ASSERT_TRUE(spinUntil([&] { return loaded(); }));
  EXPECT_EQ(shownTexts(u"owner-device-label"_s), (std::vector<QString>{
                                                     u"ada@example.com · Work phone (…ABC123)"_s,
                                                     u"ada@example.com · iPhone 15 (…DEF456)"_s,
                                                     u"ada@example.com · that device (…short)"_s,
                                                 }));
  EXPECT_EQ(shownTexts(u"owner-device-joined"_s), std::vector<QString>(3, u"Joined 5 Mar 2024"_s));
  EXPECT_EQ(ring->lookups, (std::vector<QString>{u"phone-named-ABC123"_s, u"phone-revoked-999999"_s,
                                                 u"phone-model-DEF456"_s, u"short"_s}));
  testsupport::saveScreenshot(window, u"owner-devices-listed"_s);

  // The label follows the signed-in e-mail without a refresh.
  container->set(testEmail, std::optional<QString>());
  ASSERT_TRUE(spinUntil([&] {
    const std::vector<QString> labels = shownTexts(u"owner-device-label"_s);
    return !labels.empty() && labels.front() == u"this account · Work phone (…ABC123)"_s;
  }));
}

TEST_F(OwnerDevicesSectionTest, WithEveryPhoneRevokedTheCardSaysNoneHaveJoined) {
  markers->markers = {{u"phone-revoked-999999"_s, kLateOnTheFifth}};
  ring->devices[u"phone-revoked-999999"_s] =
      ringEntry(u"phone-revoked-999999"_s, u"iPhone"_s, std::nullopt, u"revoked"_s);
  markers->hold = true;
  open();
  ASSERT_TRUE(spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<QWidget*>(u"owner-devices-loading"_s) != nullptr && markers->held != nullptr;
  }));
  testsupport::saveScreenshot(window, u"owner-devices-loading"_s);
  markers->held->addResult(markers->markers);
  markers->held->finish();
  ASSERT_TRUE(spinUntil([&] { return loaded(); }));
  EXPECT_EQ(shownTexts(u"owner-devices-empty"_s),
            std::vector<QString>{u"None of your own phones have joined yet."_s});
  EXPECT_TRUE(shownTexts(u"owner-device-label"_s).empty());
  testsupport::saveScreenshot(window, u"owner-devices-empty"_s);
}

// One failed lookup fails the list: the list area stays empty, the snack
// bar shows and the crash reporter hears of it, again on a failed refresh.
TEST_F(OwnerDevicesSectionTest, OneFailingLookupFailsTheWholeList) {
  markers->markers = {{u"phone-fine-111111"_s, kLateOnTheFifth}, {u"phone-broken-222222"_s, kLateOnTheFifth}};
  ring->devices[u"phone-fine-111111"_s] = ringEntry(u"phone-fine-111111"_s, u"Pixel"_s, std::nullopt);
  ring->failing = {u"phone-broken-222222"_s};
  open();
  ASSERT_TRUE(spinUntil([&] { return reporter->contexts.size() == 1; }));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"listOwnerDevices"_s});
  ASSERT_TRUE(spinUntil([&] { return isShowingFailureSnackBar(*snackBars, ownerDevicesFailureCopy()); }));
  EXPECT_FALSE(loaded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.findChild<QWidget*>(u"owner-devices-loading"_s), nullptr);
  testsupport::saveScreenshot(window, u"owner-devices-failed"_s);

  hideFailureSnackBar(*snackBars, ownerDevicesFailureCopy());
  ASSERT_TRUE(spinUntil([&] { return !isShowingFailureSnackBar(*snackBars, ownerDevicesFailureCopy()); }));
  const int listings = markers->listings;
  card->findChild<QToolButton*>(u"owner-devices-refresh"_s)->click();
  ASSERT_TRUE(spinUntil([&] { return reporter->contexts.size() == 2; }));
  EXPECT_EQ(markers->listings, listings + 1);
  ASSERT_TRUE(spinUntil([&] { return isShowingFailureSnackBar(*snackBars, ownerDevicesFailureCopy()); }));
  EXPECT_FALSE(loaded());
}

}  // namespace
}  // namespace pv
