// Rows copied out of a result map as the result itself maps: the same records
// (a NULL and an empty text kept apart) and the same refusals; and a whole
// read mapped in chunks on other threads gives the rows, or the first
// failure, of a read row by row.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/tests/test_values.h"
#include "database/access/rows_watch.h"
#include "database/engine/copied_rows.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/kind_samples_table.h"
#include "database/testing/test_database.h"

namespace pv {
namespace {

using testing::TestDatabase;

// A record or the message of its refusal, with the null-ness of its texts
// (records compare a null and an empty text as equal).
std::string outcome(const auto& map) {
  try {
    const KindSample record = map();
    return record.toString().toStdString() + " code null " + std::to_string(record.code.isNull()) +
           " label null " + std::to_string(record.label.isNull()) + " uid " +
           (record.uid ? (record.uid->isNull() ? "null text" : "text") : "none") + " bytes " +
           (record.bytes ? (record.bytes->isNull() ? "null blob" : "blob") : "none");
  } catch (const RowMappingError& error) {
    return std::string("refused: ") + error.what();
  }
}

class CopiedRowsTest : public ::testing::Test {
 protected:
  CopiedRowsTest() { connection.execute(kinds.createStatement()); }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
  KindSamplesTable kinds{database};
};

TEST_F(CopiedRowsTest, MapLikeTheResultTheyWereCopiedFrom) {
  // One column replaced in a sound row; SELECT keeps each value's own type.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"amount", "'abc'"},        {"amount", "''"},          {"amount", "5"},
      {"amount", "1.5"},          {"amount", "X'31'"},       {"amount", "'1e3'"},
      {"amount", "NULL"},         {"maybe_amount", "NULL"},  {"maybe_amount", "''"},
      {"maybe_amount", "'12.50'"}, {"count", "'many'"},      {"count", "2.0"},
      {"count", "2.5"},           {"count", "X'00'"},        {"count", "NULL"},
      {"code", "5"},              {"code", "1.25"},          {"code", "X'4142'"},
      {"code", "''"},             {"code", "X''"},           {"uid", "NULL"},
      {"uid", "''"},              {"flag", "0"},             {"flag", "0.5"},
      {"flag", "'yes'"},          {"day", "'x'"},            {"day", "1711879200.0"},
      {"day", "1711886400"},      {"maybe_day", "NULL"},     {"ratio", "3"},
      {"ratio", "'r'"},           {"bytes", "X''"},          {"bytes", "''"},
      {"bytes", "7"},             {"bytes", "NULL"},         {"bytes", "X'00ff'"},
      {"label", "NULL"},          {"label", "''"},           {"updated_at", "9223372036854775807"},
      {"updated_at", "'now'"},    {"updated_at", "1.5"},     {"updated_at", "NULL"},
      {"deleted_at", "1711879200"}, {"deleted_at", "X'01'"},
  };
  const std::vector<std::pair<std::string, std::string>> sound = {
      {"id", "1"},          {"uid", "'u-1'"},          {"code", "'EUR'"},      {"flag", "1"},
      {"count", "3"},       {"amount", "'12.5'"},      {"maybe_amount", "'-0.05'"},
      {"day", "1711879200"}, {"maybe_day", "1711879200"}, {"ratio", "1.5"},  {"bytes", "X'0102'"},
      {"label", "'it''s'"}, {"updated_at", "1711879200"}, {"deleted_at", "NULL"}};
  for (const auto& [column, value] : cases) {
    SCOPED_TRACE(std::string(column) + " = " + value);
    std::string sql = "SELECT ";
    for (const auto& [name, soundValue] : sound) {
      if (sql.size() > 7) sql += ", ";
      sql += (name == column ? std::string(value) : soundValue) + " AS " + name;
    }
    Statement select = connection.prepare(QString::fromStdString(sql));
    ASSERT_TRUE(select.step());
    CopiedRows copied(select, KindSamplesTable::description());
    copied.copy(select);
    const std::string direct = outcome([&] { return kinds.map(select.row()); });
    EXPECT_EQ(outcome([&] { return kinds.map(copied.row(0)); }), direct);
  }
  // A column the result lacks reads as NULL.
  Statement narrow = connection.prepare("SELECT 1 AS id, 'A' AS code, 1 AS flag, '1' AS amount, 1711879200 AS day, "
                                        "1.5 AS ratio");
  ASSERT_TRUE(narrow.step());
  CopiedRows copied(narrow, KindSamplesTable::description());
  copied.copy(narrow);
  EXPECT_EQ(outcome([&] { return kinds.map(copied.row(0)); }), outcome([&] { return kinds.map(narrow.row()); }));
}

// Over many chunks, so that the crew maps most of them: the records in row
// order, or the refusal of the first bad row however late its chunk is done.
TEST_F(CopiedRowsTest, AReadMappedInChunksGivesTheRowsOrTheFirstRefusal) {
  constexpr int kRows = 5000;
  connection.execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO kind_samples (id, code, amount, day, count, label) "
      "SELECT i, 'C' || i, i || '.25', 1711879200 + 86400 * (i % 400), i * 3, '' FROM n");
  const auto readInChunks = [&] {
    Statement select = connection.prepare("SELECT * FROM kind_samples ORDER BY id");
    rows_watch_detail::MappedChunks<KindSample, KindSamplesTable> chunks(select, kinds);
    while (select.step()) chunks.copy(select);
    std::vector<KindSample> rows;
    for (const auto& chunk : chunks.take()) rows.insert(rows.end(), chunk->begin(), chunk->end());
    return rows;
  };
  const auto readRowByRow = [&] {
    Statement select = connection.prepare("SELECT * FROM kind_samples ORDER BY id");
    std::vector<KindSample> rows;
    while (select.step()) rows.push_back(kinds.map(select.row()));
    return rows;
  };
  // Into a list sized by a count that may be off: the rows past it in chunks.
  const auto readInto = [&](std::size_t counted) {
    Statement select = connection.prepare("SELECT * FROM kind_samples ORDER BY id");
    std::vector<KindSample> rows;
    rows_watch_detail::MappedChunks<KindSample, KindSamplesTable> chunks(select, kinds, rows, counted);
    while (select.step()) chunks.copy(select);
    const auto past = chunks.take();
    rows.resize(std::min(counted, chunks.copied()));
    for (const auto& chunk : past) rows.insert(rows.end(), chunk->begin(), chunk->end());
    return rows;
  };
  const std::vector<KindSample> rowByRow = readRowByRow();
  const std::vector<KindSample> inChunks = readInChunks();
  ASSERT_EQ(inChunks.size(), static_cast<std::size_t>(kRows));
  EXPECT_TRUE(inChunks == rowByRow);
  EXPECT_FALSE(inChunks.back().label.isNull());
  for (const std::size_t counted : {std::size_t{kRows}, std::size_t{kRows - 700}, std::size_t{kRows + 5}}) {
    EXPECT_TRUE(readInto(counted) == rowByRow) << counted;
  }

  connection.execute("UPDATE kind_samples SET amount = 'late' WHERE id = 4700");
  connection.execute("UPDATE kind_samples SET count = 'early' WHERE id = 1300");
  for (int attempt = 0; attempt < 5; ++attempt) {
    try {
      (void)readInChunks();
      ADD_FAILURE() << "the bad rows were read";
    } catch (const RowMappingError& error) {
      EXPECT_STREQ(error.what(), "cannot read kind_samples.count: 'early' is not an integer");
    }
  }
}

}  // namespace
}  // namespace pv
