// The two records of device removal kept in the keychain: an owner-device
// removal's progress, which must read back exactly or fail, and the list of
// lost devices to resume, which other programs may have spoiled and which
// then reads as empty.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/keys/stores/lost_device_pending_store.h"
#include "cloud/keys/stores/owner_device_removal_key_store.h"
#include "cloud/keys/tests/keychain_fixture.h"

namespace pv {
namespace {

using testsupport::await;

const QString kUid = QStringLiteral("u1");
const QString kGone = QStringLiteral("devR");

OwnerDeviceRemovalState sampleState() {
  OwnerDeviceRemovalState state;
  state = state.copyWith({.lastStepCompleted = 3,
                          .sweepPending = QList<PartitionRef>{{"doc-a", "p1"}, {"doc-b", "p2"}},
                          .needsAdoptionRetry = QList<PartitionRef>{{"doc-c", "p3"}},
                          .structuralFailures = QList<OwnerDeviceRemovalStructuralFailure>{
                              {{"doc-d", "p4"},
                               OwnerDeviceRemovalStructuralReason::documentNotLocallyOpen,
                               "precondition failed: documentNotSyncEnabled"}}});
  return state;
}

class RemovalRecordsTest : public testsupport::KeychainFixture {
 protected:
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  OwnerDeviceRemovalKeyStore removals{kv};
  LostDevicePendingStore pending{kv};
};

TEST_F(RemovalRecordsTest, RemovalStateWritesAndReadsBackUnderItsItem) {
  EXPECT_EQ(await(removals.read(kUid, kGone)), std::nullopt);
  await(removals.write(kUid, kGone, sampleState()));
  EXPECT_TRUE(stored("pv_sync.owner_device_removal_state.u1.devR").has_value());
  EXPECT_EQ(await(removals.read(kUid, kGone)), sampleState());
  EXPECT_EQ(await(removals.read(kUid, QStringLiteral("devS"))), std::nullopt);

  await(removals.clear(kUid, kGone));
  EXPECT_EQ(stored("pv_sync.owner_device_removal_state.u1.devR"), QString());
  EXPECT_EQ(await(removals.read(kUid, kGone)), std::nullopt);
}

TEST(OwnerDeviceRemovalState, JsonKeepsItsKeysAndNames) {
  EXPECT_EQ(dumpJson(sampleState().toJson()),
            R"({"lastStepCompleted":3,"noDocumentsPath":false,)"
            R"("sweepPending":[{"documentUid":"doc-a","partitionId":"p1"},{"documentUid":"doc-b","partitionId":"p2"}],)"
            R"("needsAdoptionRetry":[{"documentUid":"doc-c","partitionId":"p3"}],)"
            R"("structuralFailures":[{"partition":{"documentUid":"doc-d","partitionId":"p4"},)"
            R"("reason":"documentNotLocallyOpen","detail":"precondition failed: documentNotSyncEnabled"}]})");
  EXPECT_EQ(PartitionRef({"doc-a", "p1"}).toString(), "PartitionRef(doc-a, p1)");
  EXPECT_EQ(qHash(PartitionRef{"doc-a", "p1"}), qHash(PartitionRef{"doc-a", "p1"}));
}

TEST(OwnerDeviceRemovalState, RecordsThatAreNotOursFailToRead) {
  const char* const kBroken[] = {
      "",
      "not json",
      "[]",
      R"({"noDocumentsPath":false,"sweepPending":[],"needsAdoptionRetry":[],"structuralFailures":[]})",
      R"({"lastStepCompleted":"1","noDocumentsPath":false,"sweepPending":[],"needsAdoptionRetry":[],"structuralFailures":[]})",
      R"({"lastStepCompleted":1.5,"noDocumentsPath":false,"sweepPending":[],"needsAdoptionRetry":[],"structuralFailures":[]})",
      R"({"lastStepCompleted":99999999999,"noDocumentsPath":false,"sweepPending":[],"needsAdoptionRetry":[],"structuralFailures":[]})",
      R"({"lastStepCompleted":1,"noDocumentsPath":0,"sweepPending":[],"needsAdoptionRetry":[],"structuralFailures":[]})",
      R"({"lastStepCompleted":1,"noDocumentsPath":false,"sweepPending":{},"needsAdoptionRetry":[],"structuralFailures":[]})",
      R"({"lastStepCompleted":1,"noDocumentsPath":false,"sweepPending":[{"documentUid":"d"}],"needsAdoptionRetry":[],"structuralFailures":[]})",
      R"({"lastStepCompleted":1,"noDocumentsPath":false,"sweepPending":[],"needsAdoptionRetry":[7],"structuralFailures":[]})",
      R"({"lastStepCompleted":1,"noDocumentsPath":false,"sweepPending":[],"needsAdoptionRetry":[],)"
      R"("structuralFailures":[{"partition":{"documentUid":"d","partitionId":"p"},"reason":"gone","detail":"x"}]})",
      R"({"lastStepCompleted":1,"noDocumentsPath":false,"sweepPending":[],"needsAdoptionRetry":[],)"
      R"("structuralFailures":[{"partition":{"documentUid":"d","partitionId":"p"},"reason":"headEscrowUnreadable"}]})",
  };
  for (const char* text : kBroken) {
    SCOPED_TRACE(text);
    EXPECT_THROW((void)decodeOwnerDeviceRemovalState(QString::fromUtf8(text)), RemovalRecordFormatError);
  }
  EXPECT_EQ(decodeOwnerDeviceRemovalState(QString::fromStdString(dumpJson(sampleState().toJson()))), sampleState());
}

TEST_F(RemovalRecordsTest, APendingListThatIsNotOursReadsAsEmpty) {
  const char* const kSpoiled[] = {"[1,2]", "[\"a\",3]", "{\"a\":1}", "\"a\"", "[\"a\"", "null"};
  for (const char* text : kSpoiled) {
    SCOPED_TRACE(text);
    put(QStringLiteral("pv_sync.lost_device_removal_pending.u1"), QString::fromUtf8(text));
    EXPECT_TRUE(await(pending.read(kUid)).isEmpty());
  }
  put(QStringLiteral("pv_sync.lost_device_removal_pending.u1"), QStringLiteral(R"(["a","b"])"));
  EXPECT_EQ(await(pending.read(kUid)), QStringList({"a", "b"}));
}

TEST_F(RemovalRecordsTest, PendingIdsAreAddedOnceAndTheLastRemovalStoresTheEmptyText) {
  await(pending.add(kUid, QStringLiteral("a")));
  await(pending.add(kUid, QStringLiteral("b")));
  await(pending.add(kUid, QStringLiteral("a")));
  EXPECT_EQ(stored("pv_sync.lost_device_removal_pending.u1"), QStringLiteral(R"(["a","b"])"));
  await(pending.remove(kUid, QStringLiteral("a")));
  EXPECT_EQ(await(pending.read(kUid)), QStringList({"b"}));
  await(pending.remove(kUid, QStringLiteral("b")));
  EXPECT_EQ(stored("pv_sync.lost_device_removal_pending.u1"), QString());
  EXPECT_TRUE(await(pending.read(kUid)).isEmpty());

  keychain->failWrites = true;
  EXPECT_NE(testsupport::failureText(pending.add(kUid, QStringLiteral("c"))), "");
}

}  // namespace
}  // namespace pv
