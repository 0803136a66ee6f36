#include "cloud/sync/compact_uids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>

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
// erases shift runs of colliding slots back and the table grows and
// shrinks on the way, which is where a fault hides. The all-zero uid is
// the table's free-slot mark, kept apart.
TEST(CompactUidsTest, TheMapAgreesWithAnOrderedMapThroughInsertsAndErases) {
  std::mt19937 random(7);
  std::vector<QString> uids{QString(32, QLatin1Char('0'))};
  for (int i = 1; i < 3000; ++i) {
    QString uid;
    for (int d = 0; d < 32; ++d) uid += QLatin1Char("0123456789abcdef"[random() % 16]);
    uids.push_back(i % 10 == 0 ? QStringLiteral("x%1").arg(i) : uid);
  }
  CompactUidMap<qint64> compact;
  std::map<QString, qint64> expected;
  for (int step = 0; step < 60000; ++step) {
    // Mostly erases in the last third: the table shrinks back.
    const bool erasing = step < 40000 ? random() % 3 == 0 : random() % 8 != 0;
    const QString& uid = uids[random() % uids.size()];
    if (erasing) {
      EXPECT_EQ(compact.erase(uid), expected.erase(uid) > 0);
    } else {
      compact.insertOrAssign(uid, step);
      expected[uid] = step;
    }
    if (step == 39999 || step == 59999) {
      ASSERT_EQ(compact.size(), expected.size()) << step;
      for (const QString& each : uids) {
        const qint64* found = compact.find(each);
        const auto wanted = expected.find(each);
        ASSERT_EQ(found != nullptr, wanted != expected.end()) << each.toStdString() << " at " << step;
        if (found != nullptr) {
          EXPECT_EQ(*found, wanted->second);
        }
      }
    }
  }
  std::map<QString, qint64> listed;
  compact.forEach([&](const QString& uid, qint64 value) { listed[uid] = value; });
  EXPECT_EQ(listed, expected);
}

TEST(CompactUidsTest, AMapGivesItsSlotsBackOnceEmptied) {
  const std::size_t before = compactUidTableBytes();
  {
    CompactUidMap<qint64> compact;
    for (qint64 i = 0; i < 5000; ++i) compact.insertOrAssign(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')), i);
    const std::size_t full = compactUidTableBytes() - before;
    EXPECT_GT(full, 5000U * 24);
    EXPECT_LT(full, 5000U * 24 * 2) << "slots stay more than half full";
    CompactUidMap<qint64> copy = compact;
    for (qint64 i = 0; i < 5000; ++i) compact.erase(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')));
    EXPECT_TRUE(compact.empty());
    EXPECT_EQ(copy.size(), 5000U);
    EXPECT_EQ(*copy.find(QStringLiteral("%1").arg(4999, 32, 16, QLatin1Char('0'))), 4999);
    EXPECT_EQ(compactUidTableBytes() - before, full) << "the emptied map holds no slots";
  }
  EXPECT_EQ(compactUidTableBytes(), before);
}

TEST(CompactUidsTest, PullUidsTellWhetherAVersionIsNewAndListTheWrittenOnes) {
  const QString hex = QStringLiteral("fa5b9a4497c2219b7c7a7c9fb38d5ed0");
  const QString other = QStringLiteral("0123456789abcdef0123456789abcdef");
  const QString text = QStringLiteral("t1");
  constexpr std::uint64_t kHuge = ~std::uint64_t{0};
  PullUids uids;
  EXPECT_TRUE(uids.insertVersion(hex, 1000));
  EXPECT_TRUE(uids.insertVersion(hex, 2000));
  EXPECT_FALSE(uids.insertVersion(hex, 1000));
  EXPECT_FALSE(uids.insertVersion(hex, 2000));
  EXPECT_TRUE(uids.insertVersion(hex, 0));
  EXPECT_FALSE(uids.insertVersion(hex, 0));
  EXPECT_TRUE(uids.insertVersion(hex, kHuge));
  EXPECT_FALSE(uids.insertVersion(hex, kHuge));
  EXPECT_TRUE(uids.insertVersion(text, 1000));
  EXPECT_FALSE(uids.insertVersion(text, 1000));
  EXPECT_EQ(uids.writtenCount(), 0U);

  // Written before it is seen, as a retried parked record is; and written
  // twice.
  uids.insertWritten(other);
  EXPECT_TRUE(uids.insertVersion(other, 5));
  EXPECT_FALSE(uids.insertVersion(other, 5));
  uids.insertWritten(other);
  uids.insertWritten(hex);
  uids.insertWritten(text);
  uids.insertWritten(text);
  EXPECT_FALSE(uids.insertVersion(hex, 1000)) << "the written mark keeps the version";
  EXPECT_FALSE(uids.insertVersion(other, 5));
  EXPECT_EQ(uids.writtenCount(), 3U);
  std::set<QString> written;
  uids.forEachWritten([&](const QString& uid) { EXPECT_TRUE(written.insert(uid).second) << uid.toStdString(); });
  EXPECT_EQ(written, (std::set<QString>{hex, other, text}));
}

}  // namespace
}  // namespace pv
