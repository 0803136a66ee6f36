#include <gtest/gtest.h>

#include <functional>

#include <QFuture>

#include <string>

#include "cloud/keys/codec/batch_planner.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/sync_record_batch.h"
#include "cloud/keys/tests/codec_fixtures.h"
#include "core/testing/fake_clock.h"

namespace pv {
namespace {

using testing::kDocument;
using testing::kUser;

// `edit` tells two changes of one uid apart.
PendingChange change(const char* uid, const char* edit) {
  return {QString::fromLatin1(uid), QString::fromLatin1(edit)};
}

std::vector<std::vector<std::string>> labels(const std::vector<std::vector<PendingChange>>& batches) {
  std::vector<std::vector<std::string>> out;
  for (const auto& batch : batches) {
    out.emplace_back();
    for (const PendingChange& c : batch) out.back().push_back((c.recordUid + u'(' + c.recordType + u')').toStdString());
  }
  return out;
}

std::vector<PendingChange> distinct(int count) {
  std::vector<PendingChange> changes;
  for (int i = 0; i < count; ++i) changes.push_back({QString::number(i), QStringLiteral("1")});
  return changes;
}

TEST(BatchPlanner, KeepsTheLastChangeOfEachUidWhereItFirstAppeared) {
  using Labels = std::vector<std::vector<std::string>>;
  EXPECT_EQ(labels(BatchPlanner::planBatches({change("a", "1"), change("b", "1"), change("a", "2")})),
            (Labels{{"a(2)", "b(1)"}}));
  EXPECT_EQ(labels(BatchPlanner::planBatches({change("a", "1"), change("a", "2"), change("a", "3")})),
            (Labels{{"a(3)"}}));
  EXPECT_TRUE(BatchPlanner::planBatches({}).empty());
}

TEST(BatchPlanner, CutsBatchesOfTwoHundred) {
  struct Case {
    std::vector<PendingChange> queue;
    std::vector<std::size_t> sizes;
  };
  std::vector<PendingChange> repeated = distinct(200);
  repeated.push_back({QStringLiteral("0"), QStringLiteral("2")});  // folds into the first batch
  const Case cases[] = {
      {distinct(1), {1}}, {distinct(200), {200}}, {distinct(201), {200, 1}}, {distinct(401), {200, 200, 1}},
      {repeated, {200}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> sizes;
    for (const auto& batch : BatchPlanner::planBatches(c.queue)) sizes.push_back(batch.size());
    EXPECT_EQ(sizes, c.sizes) << c.queue.size();
  }
  EXPECT_EQ(BatchPlanner::planBatches(repeated)[0][0].recordType, QStringLiteral("2"));
}

TEST(BatchPlanner, DrawsThePushDelayBetweenThreeAndTwentySeconds) {
  FakeClock clock;
  const std::pair<double, long> cases[] = {{0.0, 3000}, {0.5, 11500}, {0.9999999999, 20000}, {1.0, 20000}};
  for (const auto& [uniform, millis] : cases) {
    clock.setUniform(uniform);
    EXPECT_EQ(BatchPlanner::nextPushDelay(clock).count(), millis) << uniform;
  }
}

// A row of exactly `payloadBytes` payload bytes, with "$children" or not.
OrderedJson rowOf(qsizetype payloadBytes, bool children) {
  OrderedJson row = OrderedJson::object();
  if (children) row["$children"] = OrderedJson{{"t", OrderedJson::array()}};
  row["p"] = "";
  const qsizetype base = syncRecordPayloadBytes(QStringLiteral("Transaction"), row);
  row["p"] = std::string(static_cast<std::size_t>(payloadBytes - base), 'x');
  return row;
}

SyncRowChange rowChange(const char* uid, OrderedJson row) {
  return {QStringLiteral("Transaction"), QString::fromLatin1(uid), std::move(row), false, 1700000000000};
}

bool allZero(const SecretBytes& key) { return key.equals(QByteArray(static_cast<qsizetype>(key.size()), '\0')); }

class SyncRecordBatchTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Sodium> sodium = testing::countingSodium();

  static std::shared_ptr<SecretBytes> keyCopy(std::size_t size = 32) {
    return std::make_shared<SecretBytes>(SecretBytes::copyOf(QByteArray(static_cast<qsizetype>(size), '\x11')));
  }

  std::vector<SyncPushRecord> sealed(std::vector<SyncRowChange> changes) {
    const auto key = keyCopy();
    QFuture<std::vector<SyncPushRecord>> future =
        sealSyncRecordBatch(sodium, key, {kUser, kDocument, 1, std::move(changes)});
    future.waitForFinished();
    EXPECT_TRUE(allZero(*key));
    return future.result();
  }
};

TEST_F(SyncRecordBatchTest, AppliesThePushRulesAndOpensWhatItSealed) {
  const std::vector<SyncPushRecord> pushed = sealed({
      rowChange("children", rowOf(300, true)),
      rowChange("plain", rowOf(300, false)),
      rowChange("large children", rowOf(2045, true)),
      rowChange("held", rowOf(8189, false)),
      rowChange("held after drop", rowOf(9000, true)),
  });
  ASSERT_EQ(pushed.size(), 5U);
  const auto bucketOf = [&](std::size_t i) { return std::get<SyncRecordContainer>(pushed[i].outcome).bucketLen; };
  EXPECT_EQ(bucketOf(0), 2048);
  EXPECT_FALSE(pushed[0].childrenDropped);
  EXPECT_EQ(bucketOf(1), 512);
  EXPECT_EQ(bucketOf(2), 2048);  // 2045 less the children's 21 bytes
  EXPECT_TRUE(pushed[2].childrenDropped);
  EXPECT_EQ(std::get<SyncRecordHeldAside>(pushed[3].outcome).payloadBytes, 8189);
  EXPECT_TRUE(pushed[4].childrenDropped);
  EXPECT_EQ(std::get<SyncRecordHeldAside>(pushed[4].outcome).payloadBytes, 9000 - 21);
  EXPECT_EQ(pushed[3].recordUid, QStringLiteral("held"));

  SyncOpenBatch pull{kUser, kDocument, {}};
  for (std::size_t i = 0; i < 3; ++i) pull.containers.push_back(std::get<SyncRecordContainer>(pushed[i].outcome));
  pull.containers.push_back(pull.containers[0]);
  pull.containers.back().keyVersion = 2;
  pull.containers.push_back(pull.containers[1]);
  pull.containers.back().ct[3] = static_cast<char>(pull.containers.back().ct[3] ^ 1);
  const auto key = keyCopy();
  QFuture<std::vector<SyncPullRecord>> future = openSyncRecordBatch(sodium, {{1, key}}, pull);
  future.waitForFinished();
  EXPECT_TRUE(allZero(*key));
  const std::vector<SyncPullRecord> pulled = future.result();
  ASSERT_EQ(pulled.size(), 5U);
  EXPECT_EQ(pulled[0].recordUid, QStringLiteral("children"));
  EXPECT_TRUE(std::get<SyncRecordDecoded>(pulled[0].outcome).row.contains("$children"));
  EXPECT_EQ(std::get<SyncRecordDecoded>(pulled[1].outcome).recordType, QStringLiteral("Transaction"));
  EXPECT_FALSE(std::get<SyncRecordDecoded>(pulled[2].outcome).row.contains("$children"));
  EXPECT_EQ(std::get<SyncKeyVersionMissing>(pulled[3].outcome).keyVersion, 2U);
  EXPECT_TRUE(std::get<SyncRecordQuarantined>(pulled[4].outcome).reason.startsWith(u"AEAD verification failed: "));
}

TEST_F(SyncRecordBatchTest, EachAlterationOpensToItsOwnCaseInInputOrder) {
  const SyncRecordContainer sealedOne =
      std::get<SyncRecordContainer>(sealed({rowChange("a", rowOf(100, false))})[0].outcome);
  struct Case {
    const char* name;
    std::function<void(SyncRecordContainer&)> alter;
    const char16_t* reason;  // none: opens
  };
  const std::vector<Case> cases{
      {"as sealed", [](SyncRecordContainer&) {}, nullptr},
      {"ciphertext", [](SyncRecordContainer& c) { c.ct[0] = static_cast<char>(c.ct[0] ^ 1); }, u"AEAD verification failed: "},
      {"nonce", [](SyncRecordContainer& c) { c.nonce[5] = static_cast<char>(c.nonce[5] ^ 1); }, u"AEAD verification failed: "},
      {"stamp in the AAD", [](SyncRecordContainer& c) { ++c.updatedAtMillis; }, u"AEAD verification failed: "},
      {"deletion flag in the AAD", [](SyncRecordContainer& c) { c.deletedAt = true; }, u"AEAD verification failed: "},
      {"version", [](SyncRecordContainer& c) { c.v = 4; }, u"unknown container version: "},
  };
  SyncOpenBatch pull{kUser, kDocument, {}};
  for (const Case& c : cases) {
    pull.containers.push_back(sealedOne);
    c.alter(pull.containers.back());
  }
  pull.containers.push_back(sealedOne);
  pull.containers.back().keyVersion = 7;  // not held
  const std::vector<SyncPullRecord> pulled = openSyncRecordBatch(sodium, {{1, keyCopy()}}, pull).result();
  ASSERT_EQ(pulled.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].reason == nullptr) {
      EXPECT_TRUE(std::holds_alternative<SyncRecordDecoded>(pulled[i].outcome)) << cases[i].name;
      continue;
    }
    const auto* quarantined = std::get_if<SyncRecordQuarantined>(&pulled[i].outcome);
    ASSERT_NE(quarantined, nullptr) << cases[i].name;
    EXPECT_TRUE(quarantined->reason.startsWith(QStringView(cases[i].reason)))
        << cases[i].name << ": " << quarantined->reason.toStdString();
  }
  EXPECT_EQ(std::get<SyncKeyVersionMissing>(pulled.back().outcome).keyVersion, 7U);
}

TEST_F(SyncRecordBatchTest, WipesTheKeyCopiesWhenABatchFails) {
  // A key of the wrong size, and a row that cannot be written.
  const auto shortKey = keyCopy(31);
  QFuture<std::vector<SyncPushRecord>> wrongKey =
      sealSyncRecordBatch(sodium, shortKey, {kUser, kDocument, 1, {rowChange("a", rowOf(100, false))}});
  EXPECT_THROW((void)wrongKey.result(), ArgumentValueError);
  EXPECT_TRUE(allZero(*shortKey));

  OrderedJson badRow = OrderedJson::object();
  badRow["memo"] = "\xff";
  const auto key = keyCopy();
  QFuture<std::vector<SyncPushRecord>> badText = sealSyncRecordBatch(
      sodium, key, {kUser, kDocument, 1, {rowChange("a", rowOf(100, false)), rowChange("b", badRow)}});
  EXPECT_THROW((void)badText.result(), ArgumentError);
  EXPECT_TRUE(allZero(*key));

  const std::vector<SyncPushRecord> pushed = sealed({rowChange("a", rowOf(100, false))});
  const auto good = keyCopy();
  const auto bad = keyCopy(31);
  SyncOpenBatch pull{kUser, kDocument, {std::get<SyncRecordContainer>(pushed[0].outcome)}};
  pull.containers.push_back(pull.containers[0]);
  pull.containers.back().keyVersion = 2;
  QFuture<std::vector<SyncPullRecord>> opened = openSyncRecordBatch(sodium, {{1, good}, {2, bad}}, pull);
  EXPECT_THROW((void)opened.result(), ArgumentValueError);
  EXPECT_TRUE(allZero(*good));
  EXPECT_TRUE(allZero(*bad));
}

}  // namespace
}  // namespace pv
