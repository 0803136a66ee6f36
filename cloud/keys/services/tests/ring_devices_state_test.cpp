#include "cloud/keys/services/ring_devices_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/platform/host_channels.h"
#include "app/state/future_value.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/crypto/sodium_library.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv {
namespace {

using testsupport::ensureApplication;
using testsupport::spinUntil;

const QString kUser = QStringLiteral("u1");

DeviceEnrollmentRecord ringDevice(const QString& id, const QString& status) {
  DeviceEnrollmentRecord record;
  record.deviceId = id;
  record.model = QStringLiteral("Model ") + id;
  record.status = status;
  return record;
}

// Lists what the test put in it, or fails while `failing`; counts its
// listings. Nothing else is asked of it.
class ListingRing final : public EnrollmentRingTransport {
 public:
  std::vector<DeviceEnrollmentRecord> devices;
  bool failing = false;
  mutable int listings = 0;

  QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString& uid) const override {
    if (uid != kUser) throw std::logic_error("ring of another account");
    ++listings;
    if (failing) {
      return QtFuture::makeExceptionalFuture<std::vector<DeviceEnrollmentRecord>>(
          std::make_exception_ptr(std::runtime_error("ring down")));
    }
    return QtFuture::makeReadyFuture(devices);
  }
  QFuture<RingDeviceList> listDevicesReporting(const QString&) const override { return unused<RingDeviceList>(); }
  QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString&, const QString&) const override {
    return unused<std::optional<DeviceEnrollmentRecord>>();
  }
  QFuture<RingDeviceFetch> fetchDeviceReporting(const QString&, const QString&) const override {
    return unused<RingDeviceFetch>();
  }
  QFuture<void> createPendingDevice(const PendingDevice&, const QString&) const override { return unused<void>(); }
  QFuture<void> activateDevice(std::int64_t, const QString&, const QString&) const override { return unused<void>(); }
  QFuture<void> revokeDevice(const QString&, const QString&) const override { return unused<void>(); }
  QFuture<void> renameDevice(const QString&, const QString&, const QString&) const override { return unused<void>(); }
  QFuture<void> backfillAppKind(const QString&, const QString&) const override { return unused<void>(); }
  QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch&, const QString&) const override {
    return unused<GenesisRootBatchResult>();
  }
  QFuture<void> writeApprovalKeys(const ApprovalKeys&, const QString&) const override { return unused<void>(); }
  QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation&, const QString&) const override {
    return unused<void>();
  }
  QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(const QString&, std::int64_t,
                                                                              const QString&) const override {
    return unused<std::optional<WrappedAnchorKeyWire>>();
  }
  QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(const QString&, std::int64_t,
                                                                                const QString&) const override {
    return unused<std::optional<WrappedCabinetKeyWire>>();
  }

 private:
  template <class T>
  static QFuture<T> unused() {
    throw std::logic_error("the ring lists only");
  }
};

std::vector<QString> idsOf(const std::vector<DeviceEnrollmentRecord>& devices) {
  std::vector<QString> ids;
  for (const DeviceEnrollmentRecord& device : devices) ids.push_back(device.deviceId);
  return ids;
}

class RingDevicesState : public ::testing::Test {
 protected:
  RingDevicesState() { ensureApplication(); }

  // The value once it has settled, watched meanwhile.
  template <class Arg, class P>
  typename P::Value settled(const Family<Arg, P>& family, const Arg& arg) {
    StateSubscription kept = container.listen(family, arg, [](const auto*, const auto&) {});
    EXPECT_TRUE(spinUntil([&] { return !container.read(family, arg).isLoading(); }));
    return container.read(family, arg);
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<testing::FailingSecretStore> keychain = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      keychain, HostChannels(), std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<ListingRing> ring = std::make_shared<ListingRing>();
  StateContainer container{{
      Override::of(keychainKeyValueStoreProvider,
                   ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                       QStringLiteral("keychainKeyValueStoreProvider"), [kv = kv](Ref&) { return kv; })),
      Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                       QStringLiteral("sodiumProvider"),
                                       [sodium = sodium](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                                         return QtFuture::makeReadyFuture(sodium);
                                       })),
      Override::of(enrollmentRingTransportProvider,
                   ComputedProvider<std::shared_ptr<const EnrollmentRingTransport>>(
                       QStringLiteral("enrollmentRingTransportProvider"),
                       [ring = ring](Ref&) -> std::shared_ptr<const EnrollmentRingTransport> { return ring; })),
  }};
};

TEST_F(RingDevicesState, ListsTheWholeRingAndTheOtherActiveDevicesAndReadsAgainOnRefresh) {
  ring->devices = {ringDevice("me", "active"), ringDevice("a", "active"), ringDevice("p", "pending"),
                   ringDevice("r", "revoked"), ringDevice("b", "active"), ringDevice("x", "unknown")};
  const ActiveRingDevicesKey key{QStringLiteral("me"), kUser};
  StateSubscription keepAll = container.listen(allRingDevicesProvider, kUser, [](const auto*, const auto&) {});

  const auto active = settled(activeRingDevicesProvider, key);
  ASSERT_TRUE(active.hasData());
  EXPECT_EQ(idsOf(active.value()), (std::vector<QString>{"a", "b"}));
  const auto all = container.read(allRingDevicesProvider, kUser);
  ASSERT_TRUE(all.hasData());
  EXPECT_EQ(idsOf(all.value()), (std::vector<QString>{"me", "a", "p", "r", "b", "x"}));
  EXPECT_EQ(ring->listings, 1);  // one listing serves both

  ring->devices = {ringDevice("me", "active"), ringDevice("p", "active")};
  StateSubscription keepActive = container.listen(activeRingDevicesProvider, key, [](const auto*, const auto&) {});
  refreshRingDevices(container, kUser);
  ASSERT_TRUE(spinUntil([&] {
    const auto now = container.read(activeRingDevicesProvider, key);
    return now.hasData() && idsOf(now.value()) == std::vector<QString>{"p"};
  }));
  EXPECT_EQ(idsOf(container.read(allRingDevicesProvider, kUser).value()), (std::vector<QString>{"me", "p"}));
}

TEST_F(RingDevicesState, AFailedListingFailsBothRingLists) {
  ring->failing = true;
  EXPECT_TRUE(settled(allRingDevicesProvider, kUser).hasError());
  EXPECT_TRUE(settled(activeRingDevicesProvider, ActiveRingDevicesKey{QStringLiteral("me"), kUser}).hasError());
}

TEST_F(RingDevicesState, TrustedDeviceIdsAreTheRegistrysDevicesReadAgainOnRefresh) {
  const TrustedDeviceRegistry registry(kv, sodium);
  QFuture<TrustResult> first =
      registry.trust(kUser, QStringLiteral("a"), QByteArray(32, 'a'), TrustOrigin::approvedByMe);
  ASSERT_TRUE(spinUntil([&] { return first.isFinished(); }));
  ASSERT_EQ(first.result(), TrustResult::trusted);

  StateSubscription keep = container.listen(trustedDeviceIdsProvider, kUser, [](const auto*, const auto&) {});
  const auto once = settled(trustedDeviceIdsProvider, kUser);
  ASSERT_TRUE(once.hasData());
  EXPECT_EQ(once.value(), (std::set<QString>{"a"}));

  QFuture<TrustResult> second =
      registry.trust(kUser, QStringLiteral("b"), QByteArray(32, 'b'), TrustOrigin::peerVerified);
  ASSERT_TRUE(spinUntil([&] { return second.isFinished(); }));
  refreshTrustedDeviceIds(container, kUser);
  EXPECT_TRUE(spinUntil([&] {
    const auto now = container.read(trustedDeviceIdsProvider, kUser);
    return now.hasData() && now.value() == std::set<QString>{"a", "b"};
  }));
}

}  // namespace
}  // namespace pv
