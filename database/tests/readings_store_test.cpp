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

TEST_F(ReadingsStoreTest, BucketsAreTheLeadingHexDigitsElseAHash) {
  // The hash: h = (h * 31 + c) % 256 over the uid's own code units.
  const std::pair<const char*, const char*> cases[] = {
      {"ab12", "ab"}, {"0f", "0f"}, {"AB12", "ab"}, {"aB", "ab"},
      {"zz", "40"},  // (122 * 31 + 122) % 256
      {"a", "61"},   {"", "00"}, {"g1", "aa"}, {"Zz", "60"}};
  for (const auto& [uid, bucket] : cases) {
    SCOPED_TRACE(uid);
    EXPECT_EQ(ReadingsStore::bucketOf(QString::fromLatin1(uid)), QString::fromLatin1(bucket));
  }
}

TEST_F(ReadingsStoreTest, BucketTextsLoseOnlyTheirUnreadableEntries) {
  const std::pair<std::optional<const char*>, std::vector<QString>> cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"not json", {}},
      {"[[1, 2, 0]]", {}},
      {R"({"a": [1, 2, 0], "b": [1, 2], "c": "x", "d": [1, 2.5, 0], "e": [1, 2, 0, "more"], "f": [1, "2", 0]})",
       {"a", "e"}},
      {R"({"g": [-5, 18446744073709551615, 0]})", {}},
  };
  for (const auto& [text, keys] : cases) {
    SCOPED_TRACE(text.value_or("none"));
    const std::map<QString, Reading> readings =
        ReadingsStore::parseBucket(text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt);
    std::vector<QString> found;
    for (const auto& [key, reading] : readings) found.push_back(key);
    EXPECT_EQ(found, keys);
  }
  EXPECT_EQ(ReadingsStore::parseBucket(QStringLiteral(R"({"a": [1, 2, 3, 4]})")).at(QStringLiteral("a")),
            (Reading{1, 2, 3}));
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
  // (88 * 31 + 57) % 256
  EXPECT_EQ(setting("dates.readings.e1"), std::optional<QString>(QStringLiteral("{\"goals|X9|target_date\":[8,36000,0]}")));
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

TEST_F(ReadingsStoreTest, RemovingTheLastReadingDeletesTheBucketAndLowersTheCount) {
  db->setSetting(QStringLiteral("dates.readingsCount"), QStringLiteral("2")).waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.ab"), QStringLiteral("{\"t|ab0|c\":[1,2,0]}")).waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.cd"), QStringLiteral("{\"t|cd0|c\":[1,2,0]}")).waitForFinished();
  withStore([](ReadingsStore& store) {
    EXPECT_EQ(store.get(QStringLiteral("t"), QStringLiteral("ab0"), QStringLiteral("c")), (Reading{1, 2, 0}));
    store.remove(QStringLiteral("t"), QStringLiteral("ab0"), QStringLiteral("c"));
    store.remove(QStringLiteral("t"), QStringLiteral("ab0"), QStringLiteral("c"));  // gone already
    store.remove(QStringLiteral("t"), QStringLiteral("ab9"), QStringLiteral("c"));  // never there
    EXPECT_EQ(store.get(QStringLiteral("t"), QStringLiteral("ab0"), QStringLiteral("c")), std::nullopt);
    store.flush();
  });
  EXPECT_EQ(setting("dates.readings.ab"), std::nullopt);
  EXPECT_TRUE(setting("dates.readings.cd").has_value());
  EXPECT_EQ(setting("dates.readingsCount"), std::optional<QString>(QStringLiteral("1")));
}

// Earlier versions kept uids that do not begin with two lower-case hex
// digits in "other".
TEST_F(ReadingsStoreTest, ReadingsOfTheEarlierOtherBucketStayReadable) {
  db->setSetting(QStringLiteral("dates.readingsCount"), QStringLiteral("3")).waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.other"),
                 QStringLiteral(R"({"t|AB1|c":[1,2,0],"t|zz|c":[3,4,0],"t|Q7|c":[5,6,1]})"))
      .waitForFinished();
  withStore([](ReadingsStore& store) {
    EXPECT_EQ(store.get(QStringLiteral("t"), QStringLiteral("AB1"), QStringLiteral("c")), (Reading{1, 2, 0}));
    EXPECT_EQ(store.get(QStringLiteral("t"), QStringLiteral("zz"), QStringLiteral("c")), (Reading{3, 4, 0}));
    // A replaced reading moves to its own bucket without counting twice.
    EXPECT_TRUE(store.put(QStringLiteral("t"), QStringLiteral("AB1"), QStringLiteral("c"), {7, 8, 0}));
    store.remove(QStringLiteral("t"), QStringLiteral("zz"), QStringLiteral("c"));
    store.flush();
    EXPECT_EQ(store.get(QStringLiteral("t"), QStringLiteral("AB1"), QStringLiteral("c")), (Reading{7, 8, 0}));
  });
  EXPECT_EQ(setting("dates.readings.ab"), std::optional<QString>(QStringLiteral(R"({"t|AB1|c":[7,8,0]})")));
  EXPECT_EQ(setting("dates.readings.other"), std::optional<QString>(QStringLiteral(R"({"t|Q7|c":[5,6,1]})")));
  EXPECT_EQ(setting("dates.readingsCount"), std::optional<QString>(QStringLiteral("2")));
}

TEST_F(ReadingsStoreTest, ProvisionalReadingsOnTheGivenTimesOnly) {
  const qint64 day = 19723 * 86400;  // 2024-01-01 00:00 UTC
  db->setSetting(QStringLiteral("dates.readingsCount"), QStringLiteral("9")).waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.ab"),
                 QString::fromStdString(dumpJson(nlohmann::json{
                     {"t|ab1|c", {day + 18000, 1, 1}},       // found
                     {"t|ab2|c", {day + 18000, 2, 3}},       // found, counted as now kept too
                     {"t|ab3|c", {day + 18000, 3, 0}},       // not provisional
                     {"t|ab4|c", {day + 19800, 4, 1}},       // another time
                     {"t|a|b4|c", {day + 18000, 5, 1}},      // a "|" inside a part
                     {"t|ab6", {day + 18000, 6, 1}},         // two parts
                     {"t|ab7|c", {day - 86400 + 18000, 7, 1}},  // the same time a day earlier
                 })))
      .waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.other"),
                 QString::fromStdString(dumpJson(nlohmann::json{{"t|ZZ|c", {day + 18000, 8, 1}}})))
      .waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.abc"),
                 QString::fromStdString(dumpJson(nlohmann::json{{"t|abc|c", {day + 18000, 9, 1}}})))
      .waitForFinished();
  withStore([&](ReadingsStore& store) {
    // Not flushed yet: the query must see it.
    EXPECT_TRUE(store.put(QStringLiteral("t"), QStringLiteral("cd1"), QStringLiteral("c"), {day + 18000, 10, 1}));
    std::vector<qint64> written;
    for (const StoredReading& found : store.provisionalOfTimes({18000, 900})) {
      EXPECT_EQ(found.table, QStringLiteral("t"));
      EXPECT_EQ(found.column, QStringLiteral("c"));
      written.push_back(found.reading.written);
    }
    EXPECT_EQ(written, (std::vector<qint64>{1, 2, 7, 10, 8}));
  });
}

}  // namespace
}  // namespace pv
