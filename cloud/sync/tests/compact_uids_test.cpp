#include "cloud/sync/compact_uids.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace pv {
namespace {

TEST(CompactUidsTest, OnlyLowerCaseHexUidsOf32DigitsArePacked) {
  const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(hexUidOf(hex).has_value());
  EXPECT_EQ(textOf(*hexUidOf(hex)), hex);
  for (const char* other : {"0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde", "t00001",
                            "0123456789abcdef0123456789abcdeg", ""}) {
    EXPECT_FALSE(hexUidOf(QString::fromLatin1(other)).has_value()) << other;
  }
}

// Random inserts, overwrites and erases, checked against std::map: the
// erases shift runs of colliding slots back, which is where a fault hides.
TEST(CompactUidsTest, TheMapAgreesWithAnOrderedMapThroughInsertsAndErases) {
  std::mt19937 random(7);
  std::vector<QString> uids;
  for (int i = 0; i < 3000; ++i) {
    QString uid;
    for (int d = 0; d < 32; ++d) uid += QLatin1Char("0123456789abcdef"[random() % 16]);
    uids.push_back(i % 10 == 0 ? QStringLiteral("x%1").arg(i) : uid);
  }
  CompactUidMap<qint64> compact;
  std::map<QString, qint64> expected;
  for (int step = 0; step < 40000; ++step) {
    const QString& uid = uids[random() % uids.size()];
    if (random() % 3 == 0) {
      EXPECT_EQ(compact.erase(uid), expected.erase(uid) > 0);
    } else {
      compact.insertOrAssign(uid, step);
      expected[uid] = step;
    }
  }
  EXPECT_EQ(compact.size(), expected.size());
  for (const QString& uid : uids) {
    const qint64* found = compact.find(uid);
    const auto wanted = expected.find(uid);
    ASSERT_EQ(found != nullptr, wanted != expected.end()) << uid.toStdString();
    if (found != nullptr) {
      EXPECT_EQ(*found, wanted->second);
    }
  }
  std::map<QString, qint64> listed;
  compact.forEach([&](const QString& uid, qint64 value) { listed[uid] = value; });
  EXPECT_EQ(listed, expected);
}

TEST(CompactUidsTest, SetsTellWhetherAnEntryIsNew) {
  const QString hex = QStringLiteral("fa5b9a4497c2219b7c7a7c9fb38d5ed0");
  CompactUidSet uids;
  EXPECT_TRUE(uids.insert(hex));
  EXPECT_FALSE(uids.insert(hex));
  EXPECT_TRUE(uids.insert(QStringLiteral("t1")));
  EXPECT_TRUE(uids.contains(QStringLiteral("t1")));
  EXPECT_EQ(uids.size(), 2U);
  CompactVersionSet versions;
  EXPECT_TRUE(versions.insert(hex, 1000));
  EXPECT_TRUE(versions.insert(hex, 2000));
  EXPECT_FALSE(versions.insert(hex, 1000));
  EXPECT_TRUE(versions.insert(QStringLiteral("t1"), 1000));
  EXPECT_FALSE(versions.insert(QStringLiteral("t1"), 1000));
}

}  // namespace
}  // namespace pv
