#include "cloud/keys/services/dek_version_fetch_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/tests/enrollment_fixture.h"
#include "database/engine/state_error.h"
#include "database/tests/qt_printing.h"
#include "documents/encryption/encryption_state.h"
#include "keychain/secret_store.h"

namespace pv {
namespace {

using testsupport::awaited;
using testsupport::spinUntil;
using testing::FakeRingDevice;
using testing::RingTarget;
using Fault = testing::FakeDocumentStore::Fault;

const QString kDocument = QStringLiteral("doc-1");

SecretBytes dekOf(char fill) { return SecretBytes::copyOf(QByteArray(32, fill)); }

class DekVersionFetch : public testsupport::EnrollmentFixture {
 protected:
  DekVersionFetch() {
    self = me();
    awaited(registry.trust(kUid, approver.id, approver.sign.publicKey, TrustOrigin::peerVerified,
                           approver.box.publicKey));
  }
  [[nodiscard]] DekVersionFetchResult fetch(std::int64_t version) {
    return awaited(fetcher.fetchVersion(approver.id, version, kDocument, self.deviceId, kUid));
  }

  RingTarget self;
  const FakeRingDevice& approver = others.make(QStringLiteral("approver"));
  const FakeRingDevice& intruder = others.make(QStringLiteral("intruder"));
  const FakeRingDevice& elsewhere = others.make(QStringLiteral("elsewhere"));
  std::shared_ptr<const SyncDekProvisioner> provisioner =
      std::make_shared<const SyncDekProvisioner>(kUid, kDocument, sodium, kv, devices);
  DekVersionFetchService fetcher{std::make_shared<const DeviceEnrollmentService>(service), provisioner};
};

TEST_F(DekVersionFetch, AnApproverThisDeviceNeverVerifiedIsNotAskedAtAll) {
  const int requests = store.requests();
  EXPECT_EQ(awaited(fetcher.fetchVersion(intruder.id, 2, kDocument, self.deviceId, kUid)),
            DekVersionFetchResult(DekVersionFetchApproverNotVerified{intruder.id}));
  EXPECT_EQ(store.requests(), requests);
}

// Every lane but the approver's own for this device, document, user and
// version is refused, and nothing is adopted.
TEST_F(DekVersionFetch, OnlyTheApproversIntactLaneForThisVersionIsAdopted) {
  const SecretBytes dek = dekOf('k');
  const struct {
    const char* label;
    std::function<DocumentDekLane()> lane;
  } refused[] = {
      {"signed by another key", [&] { return others.dekLane(approver, intruder, self, kDocument, 2, dek); }},
      {"written for another version",
       [&] {
         DocumentDekLane lane = others.dekLane(approver, approver, self, kDocument, 3, dek);
         lane.dekVersion = 2;
         return lane;
       }},
      {"sealed to another device",
       [&] {
         DocumentDekLane lane = others.dekLane(approver, approver, others.targetOf(elsewhere), kDocument, 2, dek);
         lane.deviceId = self.deviceId;
         return lane;
       }},
      {"for another document",
       [&] {
         DocumentDekLane lane = others.dekLane(approver, approver, self, QStringLiteral("doc-2"), 2, dek);
         lane.documentUid = kDocument;
         return lane;
       }},
      {"tampered",
       [&] {
         DocumentDekLane lane = others.dekLane(approver, approver, self, kDocument, 2, dek);
         lane.sealedDek[50] = static_cast<char>(lane.sealedDek[50] ^ 1);
         return lane;
       }},
  };
  EXPECT_EQ(fetch(2), DekVersionFetchResult(DekVersionFetchNoLaneYet{approver.id})) << "no lane";
  const std::map<QString, QString> before = keychainItems();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    awaited(others.write(c.lane()));
    EXPECT_EQ(fetch(2), DekVersionFetchResult(DekVersionFetchNoLaneYet{approver.id}));
    EXPECT_EQ(keychainItems(), before) << "nothing adopted";
  }

  awaited(others.write(others.dekLane(approver, approver, self, kDocument, 2, dek)));
  EXPECT_EQ(fetch(2), DekVersionFetchResult(DekVersionFetchSucceeded{}));
  EXPECT_EQ(awaited(provisioner->heldDekVersions()), (std::set<std::int64_t>{2}));
  const SharedDek adopted = awaited(provisioner->dekForVersion(2));
  ASSERT_NE(adopted, nullptr);
  EXPECT_TRUE(adopted->equals(dek.view()));
}

TEST_F(DekVersionFetch, StoreAndKeychainFailuresPropagate) {
  awaited(others.write(others.dekLane(approver, approver, self, kDocument, 2, dekOf('k'))));
  store.failNext(Fault{Fault::Kind::serverError, {}, 500}, 1, testing::FakeDocumentStore::kGet);
  EXPECT_THROW((void)fetch(2), RestTransportFailure);
  keychain->failWrites = true;
  EXPECT_THROW((void)fetch(2), SecretStoreError);
  keychain->failWrites = false;
  keychain->failReads = true;
  EXPECT_THROW((void)fetch(2), SecretStoreError);
}

const SettableProvider<std::optional<QString>> signedInUid(QStringLiteral("signedInUid"), std::nullopt);
const SettableProvider<int> modelCase(QStringLiteral("modelCase"), 0);

// The state values over the fixture's transports and keychain.
class EnrollmentState : public testsupport::EnrollmentFixture {
 protected:
  template <class Read>
  auto settle(Read read) {
    EXPECT_TRUE(spinUntil([&] { return !read().isLoading(); }));
    return read();
  }
  template <class P, class V>
  static Override fixed(const P& provider, V value) {
    return Override::of(provider, P(provider.name(), [value](Ref&) { return value; }));
  }

  StateContainer container{{
      Override::of(currentUserUidProvider,
                   ComputedProvider<std::optional<QString>>(QStringLiteral("uid"),
                                                            [](Ref& ref) { return ref.watch(signedInUid); })),
      fixed(keychainKeyValueStoreProvider, kv),
      fixed(enrollmentRingTransportProvider, std::shared_ptr<const EnrollmentRingTransport>(ring)),
      fixed(accountEscrowTransportProvider, escrow),
      fixed(documentDekLaneTransportProvider, lanes),
      Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                       QStringLiteral("sodium"),
                                       [sodium = sodium](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                                         return QtFuture::makeReadyFuture(sodium);
                                       })),
      Override::of(deviceModelReaderProvider,
                   ComputedProvider<DeviceModelReader>(QStringLiteral("model"), [](Ref& ref) -> DeviceModelReader {
                     switch (ref.watch(modelCase)) {
                       case 1:
                         return [] { return std::optional<QString>(QStringLiteral(" ThinkPad T14 \n")); };
                       case 2:
                         return [] { return std::optional<QString>(QStringLiteral("Unknown device")); };
                       case 3:
                         return []() -> std::optional<QString> { throw Error("no DMI"); };
                       default:
                         return [] { return std::optional<QString>(); };
                     }
                   })),
  }};
};

TEST_F(EnrollmentState, SignedOutTheFetchServiceFailsWithItsName) {
  const auto read = settle([&] { return container.read(dekVersionFetchServiceProvider, kDocument); });
  ASSERT_NE(read.errorOrNull(), nullptr);
  try {
    std::rethrow_exception(read.errorOrNull()->error);
  } catch (const StateError& refused) {
    EXPECT_STREQ(refused.what(), "dekVersionFetchServiceProvider read while signed out");
  }
}

TEST_F(EnrollmentState, SignedInTheFetchServiceClaimsOverTheSelectedTransports) {
  const RingTarget self = me();
  const FakeRingDevice& approver = others.make(QStringLiteral("approver"));
  awaited(registry.trust(kUid, approver.id, approver.sign.publicKey, TrustOrigin::peerVerified, approver.box.publicKey));
  awaited(others.write(others.dekLane(approver, approver, self, kDocument, 4, dekOf('d'))));
  container.set(signedInUid, std::optional<QString>(kUid));
  const auto read = settle([&] { return container.read(dekVersionFetchServiceProvider, kDocument); });
  ASSERT_NE(read.dataOrNull(), nullptr);
  EXPECT_EQ(awaited((*read.dataOrNull())->fetchVersion(approver.id, 4, kDocument, self.deviceId, kUid)),
            DekVersionFetchResult(DekVersionFetchSucceeded{}));
  EXPECT_EQ(awaited(SyncDekProvisioner(kUid, kDocument, sodium, kv).heldDekVersions()), (std::set<std::int64_t>{4}));
}

TEST_F(EnrollmentState, TheModelNameAndBadgeFallBackToThisSystemWithoutAUsableModel) {
  const struct {
    int modelCase;
    QString name;
    std::optional<QString> badgeModel;
  } cases[] = {{0, QStringLiteral("Linux"), std::nullopt},
               {1, QStringLiteral("ThinkPad T14"), QStringLiteral("ThinkPad T14")},
               {2, QStringLiteral("Linux"), std::nullopt},
               {3, QStringLiteral("Linux"), std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelCase);
    container.set(modelCase, c.modelCase);
    EXPECT_EQ(container.read(deviceModelNameProvider), c.name);
    const RingThisDevice badge = container.read(thisDeviceBadgeProvider);
    EXPECT_EQ(badge.kind, RingDeviceKind::linuxComputer);
    EXPECT_EQ(badge.modelName, c.badgeModel);
  }
}

TEST(DmiProductName, TheFirstLineOfTheFileOrNoneForABlankOneAndAFailureWhenUnreadable) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("product_name"));
  const auto write = [&](const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  };
  write("20XW0055GE\n");
  EXPECT_EQ(dmiProductNameReader(path)(), QStringLiteral("20XW0055GE"));
  write(" \n");
  EXPECT_EQ(dmiProductNameReader(path)(), std::nullopt);
  EXPECT_THROW(dmiProductNameReader(folder.filePath(QStringLiteral("missing")))(), Error);
}

}  // namespace
}  // namespace pv
