#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "database/engine/connection.h"
#include "database/stamps/readings_store.h"
#include "database_doubles.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

class ReadingsStoreTest : public ::testing::Test {
 protected:
  // Runs `body` with a fresh store over the document, on its worker.
  template <class Body>
  void withStore(Body body) {
    db->run<void>([&](Connection& connection) {
        ReadingsStore store(connection, db->settings());
        body(store);
      }).waitForFinished();
  }
  std::optional<QString> setting(const char* key) { return db->getSetting(QString::fromLatin1(key)).result(); }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
};

TEST_F(ReadingsStoreTest, BucketsAreTheUidsLeadingHexDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"ab12", "ab"}, {"0f", "0f"}, {"AB12", "other"}, {"a", "other"}, {"g1", "other"}, {"", "other"}};
  for (const auto& [uid, bucket] : cases) {
    SCOPED_TRACE(uid);
    EXPECT_EQ(ReadingsStore::bucketOf(QString::fromLatin1(uid)), QString::fromLatin1(bucket));
  }
}

TEST_F(ReadingsStoreTest, FlushWritesChangedBucketsAndTheTotal) {
  withStore([](ReadingsStore& store) {
    EXPECT_TRUE(store.put(QStringLiteral("transactions"), QStringLiteral("ab1"), QStringLiteral("date"), {5, 36000, 0}));
    EXPECT_TRUE(store.put(QStringLiteral("goals"), QStringLiteral("ab2"), QStringLiteral("target_date"), {7, 36000, 0}));
    EXPECT_TRUE(store.put(QStringLiteral("goals"), QStringLiteral("X9"), QStringLiteral("target_date"), {8, 36000, 0}));
    store.flush();
  });
  EXPECT_EQ(parseJsonOrThrow(setting("dates.readings.ab").value().toStdString()),
            parseJsonOrThrow(R"({"transactions|ab1|date": [5, 36000, 0], "goals|ab2|target_date": [7, 36000, 0]})"));
  EXPECT_EQ(setting("dates.readings.other"), std::optional<QString>(QStringLiteral("{\"goals|X9|target_date\":[8,36000,0]}")));
  EXPECT_EQ(setting("dates.readingsCount"), std::optional<QString>(QStringLiteral("3")));

  // A later store keeps what is there: a replaced reading adds nothing.
  withStore([](ReadingsStore& store) {
    EXPECT_TRUE(store.put(QStringLiteral("transactions"), QStringLiteral("ab1"), QStringLiteral("date"), {6, 36000, 0}));
    EXPECT_TRUE(store.put(QStringLiteral("transactions"), QStringLiteral("ab3"), QStringLiteral("date"), {9, 36000, 1}));
    store.flush();
  });
  const nlohmann::json ab = parseJsonOrThrow(setting("dates.readings.ab").value().toStdString());
  EXPECT_EQ(ab.size(), 3U);
  EXPECT_EQ(ab["transactions|ab1|date"], nlohmann::json::array({6, 36000, 0}));
  EXPECT_EQ(setting("dates.readingsCount"), std::optional<QString>(QStringLiteral("4")));
}

TEST_F(ReadingsStoreTest, AFullStoreRefusesNewReadingsOnly) {
  db->setSetting(QStringLiteral("dates.readingsCount"), QStringLiteral("199999")).waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.ab"), QStringLiteral("{\"t|ab0|c\":[1,2,0]}")).waitForFinished();
  withStore([](ReadingsStore& store) {
    EXPECT_TRUE(store.put(QStringLiteral("t"), QStringLiteral("ab1"), QStringLiteral("c"), {1, 2, 0}));
    // Full now, counting the reading not yet flushed.
    EXPECT_FALSE(store.put(QStringLiteral("t"), QStringLiteral("cd1"), QStringLiteral("c"), {1, 2, 0}));
    EXPECT_TRUE(store.put(QStringLiteral("t"), QStringLiteral("ab0"), QStringLiteral("c"), {3, 4, 0}));
    store.flush();
  });
  EXPECT_EQ(setting("dates.readingsCount"), std::optional<QString>(QStringLiteral("200000")));
  EXPECT_EQ(setting("dates.readings.cd"), std::nullopt);
  EXPECT_EQ(setting("dates.readings.ab"), std::optional<QString>(QStringLiteral("{\"t|ab0|c\":[3,4,0],\"t|ab1|c\":[1,2,0]}")));
}

}  // namespace
}  // namespace pv
