#include "cloud/keys/services/document_manifest_floor_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "cloud/testing/recording_message_handler.h"
#include "database/tests/qt_printing.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;

const QString kItem = QStringLiteral("pv_sync.manifest_floor.u1");

class FloorStore : public ::testing::Test {
 protected:
  FloorStore() { testsupport::ensureApplication(); }

  void putFloor(const ManifestFloor& floor) { keychain->write(kItem, encodeManifestFloor(floor)).waitForFinished(); }
  [[nodiscard]] std::optional<QString> stored() { return keychain->read(kItem).result(); }
  [[nodiscard]] static DocumentManifest manifest(std::int64_t version, QList<ManifestEntry> entries,
                                                 std::int64_t epoch = 0) {
    return DocumentManifest{version, std::move(entries), QStringLiteral("devA"), QByteArray(64, 's'), epoch, {}};
  }

  std::shared_ptr<pv::testing::FailingSecretStore> keychain = std::make_shared<pv::testing::FailingSecretStore>();
  DocumentManifestFloorStore floors{std::make_shared<const KeychainKeyValueStore>(
      keychain, HostChannels{}, std::make_shared<SyncIdentityWipeState>())};
  const QString u = QStringLiteral("u1");
  const QString docA = QStringLiteral("doc-a");
  const QString docB = QStringLiteral("doc-b");
};

TEST_F(FloorStore, AFloorOnlyMovesForward) {
  const ManifestFloor floor{5, {{docA, 2}}, false, 1};
  struct Case {
    const char* name;
    DocumentManifest offered;
    bool corroborated;
    bool accepted;
  } cases[] = {
      {"a newer version", manifest(6, {{docA, 2}, {docB, 1}}, 1), false, true},
      {"the same version again", manifest(5, {{docA, 2}}, 1), false, true},
      {"a raised DEK version", manifest(6, {{docA, 3}}, 1), false, true},
      {"an older version", manifest(4, {{docA, 2}}, 1), false, false},
      {"a lower DEK version", manifest(6, {{docA, 1}}, 1), false, false},
      {"a document dropped", manifest(6, {{docB, 1}}, 1), false, false},
      {"a lower epoch", manifest(9, {{docA, 2}}, 0), true, false},
      {"a higher epoch alone", manifest(6, {{docA, 2}}, 2), false, false},
      {"a higher epoch with a beacon", manifest(2, {{docB, 1}}, 2), true, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    putFloor(floor);
    const QString before = *stored();
    const auto corroboration = each.corroborated ? std::optional(BeaconCorroboration{}) : std::nullopt;
    const ManifestFloorResult result = await(floors.raise(u, each.offered, corroboration));
    if (each.accepted) {
      const ManifestFloor raised{each.offered.manifestVersion, each.offered.entries, false, each.offered.reAnchorEpoch};
      ASSERT_TRUE(std::holds_alternative<ManifestFloorOk>(result));
      EXPECT_EQ(std::get<ManifestFloorOk>(result).floor, raised);
      EXPECT_EQ(await(floors.read(u)), raised);
    } else {
      ASSERT_TRUE(std::holds_alternative<ManifestFloorAlarmed>(result));
      EXPECT_EQ(std::get<ManifestFloorAlarmed>(result).floorVersion, 5);
      EXPECT_EQ(std::get<ManifestFloorAlarmed>(result).manifestVersion, each.offered.manifestVersion);
      EXPECT_EQ(stored(), before) << "an alarm writes nothing";
    }
  }
  keychain->remove(kItem).waitForFinished();
  EXPECT_TRUE(std::holds_alternative<ManifestFloorOk>(await(floors.raise(u, manifest(1, {{docA, 1}}, 3)))))
      << "anything over no floor";
}

TEST_F(FloorStore, TheStoredFormKeepsItsKeyOrderAndOldRecordsReadWithDefaults) {
  await(floors.raise(u, manifest(3, {{docA, 2}, {docB, 1}}, 1)));
  EXPECT_EQ(stored(), QStringLiteral("{\"manifestVersion\":3,\"entries\":[{\"documentUid\":\"doc-a\",\"dekVersion\":2},"
                                     "{\"documentUid\":\"doc-b\",\"dekVersion\":1}],\"seeded\":false,"
                                     "\"reAnchorEpoch\":1}"));
  keychain->write(kItem, QStringLiteral("{\"manifestVersion\":4,\"entries\":[]}")).waitForFinished();
  EXPECT_EQ(await(floors.read(u)), (ManifestFloor{4, {}, false, 0}));
}

TEST_F(FloorStore, SeedingNeverLowersAFloor) {
  await(floors.seedVersion(u, 5));
  EXPECT_EQ(await(floors.read(u)), (ManifestFloor{5, {}, true, 0}));
  putFloor({8, {{docA, 2}}, false, 1});
  await(floors.seedVersion(u, 5));
  EXPECT_EQ(await(floors.read(u)), (ManifestFloor{8, {{docA, 2}}, false, 1}));
  await(floors.seedVersion(u, 9));
  EXPECT_EQ(await(floors.read(u)), (ManifestFloor{9, {{docA, 2}}, true, 1})) << "keeps the entries and the epoch";
}

TEST_F(FloorStore, ResetSeedsTheTypedVersionWithoutEntriesAndRestorePutsBackWhatWasRead) {
  struct Case {
    std::optional<ManifestFloor> before;
    std::int64_t version;
    ManifestFloor after;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, 7, {7, {}, true, 0}},
                                         {ManifestFloor{9, {{docA, 2}}, false, 3}, -4, {0, {}, true, 3}},
                                         {ManifestFloor{9, {{docA, 2}}, false, 3}, 4, {4, {}, true, 3}}}) {
    SCOPED_TRACE(c.version);
    await(keychain->remove(kItem));
    if (c.before) putFloor(*c.before);
    await(floors.reset(u, c.version));
    EXPECT_EQ(await(floors.read(u)), c.after);
  }
  const ManifestFloor read{9, {{docA, 2}, {docB, 1}}, false, 3};
  await(floors.restore(u, read));
  EXPECT_EQ(stored(), encodeManifestFloor(read));
}

TEST_F(FloorStore, AnUndecodableFloorIsLoggedAndReadsAsNone) {
  const char* const texts[] = {
      "not json",
      "[1]",
      "{\"entries\":[]}",
      "{\"manifestVersion\":\"4\",\"entries\":[]}",
      "{\"manifestVersion\":4,\"entries\":[{\"documentUid\":7,\"dekVersion\":1}]}",
      "{\"manifestVersion\":4,\"entries\":[],\"seeded\":\"yes\"}",
      "{\"manifestVersion\":18446744073709551615,\"entries\":[]}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    keychain->write(kItem, QString::fromLatin1(text)).waitForFinished();
    pv::testing::RecordingMessageHandler log;
    EXPECT_EQ(await(floors.read(u)), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines()[0].contains(QStringLiteral("DocumentManifestFloorStore: floor record for u1 failed to decode (")));
    EXPECT_TRUE(log.lines()[0].endsWith(QStringLiteral(") — treating as no floor recorded, not crashing.")));
  }
  EXPECT_TRUE(std::holds_alternative<ManifestFloorOk>(await(floors.raise(u, manifest(2, {{docA, 1}})))))
      << "and is replaced by the next raise";
}

TEST_F(FloorStore, KeychainFailuresPropagate) {
  keychain->failReads = true;
  EXPECT_NE(failureText(floors.read(u)), "");
  EXPECT_NE(failureText(floors.raise(u, manifest(2, {{docA, 1}}))), "");
  keychain->failReads = false;
  keychain->failWrites = true;
  EXPECT_NE(failureText(floors.seedVersion(u, 3)), "");
  keychain->failWrites = false;
  EXPECT_EQ(await(floors.read(u)), std::nullopt);
}

}  // namespace
}  // namespace pv
