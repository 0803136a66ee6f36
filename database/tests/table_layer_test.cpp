// The generic table behaviour over every column kind and key form, through
// the sample tables of tests/data/sample_tables.def.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/error.h"
#include "core/local_day.h"
#include "core/tests/test_values.h"
#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/record_json.h"
#include "database/tables/keyed_samples_table.h"
#include "database/tables/kind_samples_table.h"
#include "database/tables/plain_samples_table.h"
#include "database/testing/test_database.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::dec;
using testing::TestDatabase;

class TableLayer : public ::testing::Test {
 protected:
  TableLayer() {
    connection.execute(kinds.createStatement());
    connection.execute(keyed.createStatement());
    connection.execute(PlainSamplesTable(database).createStatement());
  }

  KindSample readKind(qint64 id) {
    Statement select = connection.prepare("SELECT * FROM kind_samples WHERE id = ?");
    select.bind(1, id);
    EXPECT_TRUE(select.step());
    return kinds.map(select.row());
  }

  SqlValue stored(const char* expression) {
    Statement select = connection.prepare(std::string("SELECT ") + expression + " FROM kind_samples");
    EXPECT_TRUE(select.step());
    return select.row().value(0);
  }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
  KindSamplesTable kinds{database};
  KeyedSamplesTable keyed{database};
};

TEST_F(TableLayer, EveryKindIsStoredInItsFormAndReadBack) {
  kinds.insert(connection, KindSamplesCompanion::insert(QStringLiteral("EUR"), dec("12.50"), QDate(2024, 3, 31),
                                                        {.flag = false,
                                                         .maybeAmount = dec("-0.05"),
                                                         .maybeDay = std::nullopt,
                                                         .ratio = 0.25,
                                                         .bytes = QByteArray("\x00\xff", 2)}));
  EXPECT_EQ(stored("amount"), SqlValue(QStringLiteral("12.5")));
  EXPECT_EQ(stored("maybe_amount"), SqlValue(QStringLiteral("-0.05")));
  EXPECT_EQ(stored("day"), SqlValue(qint64{1711879200}));  // 2024-03-31 10:00:00 UTC
  EXPECT_EQ(stored("maybe_day"), SqlValue(SqlNull{}));
  EXPECT_EQ(stored("flag"), SqlValue(qint64{0}));
  EXPECT_EQ(stored("typeof(bytes)"), SqlValue(QStringLiteral("blob")));

  const KindSample row = readKind(1);
  EXPECT_EQ(row.code, QStringLiteral("EUR"));
  EXPECT_FALSE(row.flag);
  EXPECT_FALSE(row.count.has_value());
  EXPECT_EQ(row.amount, dec("12.5"));
  EXPECT_EQ(row.maybeAmount, dec("-0.05"));
  EXPECT_EQ(row.day, QDate(2024, 3, 31));
  EXPECT_FALSE(row.maybeDay.has_value());
  EXPECT_EQ(row.ratio, 0.25);
  EXPECT_EQ(row.bytes, QByteArray("\x00\xff", 2));
  EXPECT_EQ(row.label, QStringLiteral("it's"));
}

TEST_F(TableLayer, OmittedColumnsTakeSqlAndClientDefaults) {
  database.defaults.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15, 999), Qt::UTC));
  kinds.insert(connection, KindSamplesCompanion::insert(QStringLiteral("X"), dec("0"), QDate(2024, 5, 1)));
  const KindSample row = readKind(1);
  EXPECT_TRUE(row.flag);
  EXPECT_EQ(row.ratio, 1.5);
  EXPECT_EQ(row.label, QStringLiteral("it's"));
  EXPECT_EQ(row.uid, QStringLiteral("00000000000000000000000000000001"));
  EXPECT_EQ(row.updatedAt, StoredMoment(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15), Qt::UTC)));
  EXPECT_FALSE(row.bytes.has_value());
  EXPECT_FALSE(row.deletedAt.has_value());
}

// Converted columns are left to the database: the check lets the row through
// and SQLite's NOT NULL refuses it.
TEST_F(TableLayer, AMissingConvertedColumnFailsInTheDatabase) {
  const KindSamplesCompanion noAmount{.code = QStringLiteral("X"), .day = QDate(2024, 1, 1)};
  EXPECT_TRUE(kinds.validateIntegrity(noAmount, true).passed());
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    kinds.insert(connection, noAmount);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->extendedCode(), SQLITE_CONSTRAINT_NOTNULL);
  EXPECT_EQ(error->sqliteMessage(), "NOT NULL constraint failed: kind_samples.amount");
}

TEST_F(TableLayer, LengthRulesAndEveryOtherFailureAreListedTogether) {
  const struct {
    const char* code;
    const char* message;
  } cases[] = {{"", "Must at least be 1 characters long."},
               {"ABCDEFGHI", "Must at most be 8 characters long."},
               {"ABCDEFGH", nullptr},
               {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", "Must at most be 8 characters long."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const IntegrityResult result =
        kinds.validateIntegrity(KindSamplesCompanion::insert(QString::fromUtf8(c.code), dec("1"), QDate(2024, 1, 1)), true);
    EXPECT_EQ(result.messageFor("code"), c.message == nullptr ? QString() : QString::fromLatin1(c.message));
  }

  const std::optional<InvalidDataError> error = pv::testing::thrownBy<InvalidDataError>([&] {
    keyed.insert(connection, {.note = QStringLiteral("n")});
  });
  ASSERT_TRUE(error.has_value());
  ASSERT_EQ(error->result().failures.size(), 2U);
  EXPECT_EQ(QString::fromStdString(error->what()),
            QStringLiteral("Sorry, KeyedSamplesCompanion(groupName: Value.absent(), position: Value.absent(), "
                           "note: Value(n), createdAt: Value.absent(), rowid: Value.absent()) cannot be used for "
                           "that because: \n\u2022 groupName: This value was required, but isn't present\n"
                           "\u2022 position: This value was required, but isn't present\n"));
}

TEST_F(TableLayer, StoredValuesOfTheWrongFormFailTheMappingNamingThem) {
  connection.execute(
      "INSERT INTO kind_samples (code, amount, day) VALUES ('B', 'abc', 1711879200);"
      "INSERT INTO kind_samples (code, amount, day, count) VALUES ('C', '1', 1711879200, 'many');"
      "INSERT INTO kind_samples (code, amount, day, maybe_amount) VALUES ('D', '1', 1711879200, '');"
      "INSERT INTO kind_samples (code, amount, day, updated_at) VALUES ('E', '1', 1711879200, 9223372036854775807);");
  const struct {
    qint64 id;
    const char* message;
  } cases[] = {{1, "cannot read kind_samples.amount: 'abc' is not a decimal"},
               {2, "cannot read kind_samples.count: 'many' is not an integer"},
               {3, "cannot read kind_samples.maybe_amount: '' is not a decimal"},
               // Beyond the milliseconds a date-time can hold.
               {4, "cannot read kind_samples.updated_at: 9223372036854775807 is not a moment"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<RowMappingError> error = pv::testing::thrownBy<RowMappingError>([&] {
      (void)readKind(c.id);
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(), c.message);
  }
}

TEST_F(TableLayer, ABooleanReadsTrueForAnyNumberButZero) {
  Statement select = connection.prepare(
      "SELECT 1 AS id, 'A' AS code, 2 AS flag, '1' AS amount, 1711879200 AS day, 1.5 AS ratio, '' AS label");
  ASSERT_TRUE(select.step());
  EXPECT_TRUE(kinds.map(select.row()).flag);
}

TEST_F(TableLayer, RecordsCompareDecimalsByValueAndKeepTheirForms) {
  KindSample a{.id = 1,
               .code = QStringLiteral("EUR"),
               .amount = dec("12.50"),
               .maybeAmount = dec("123456789012345678901234.5000"),
               .day = QDate(2024, 3, 31),
               .ratio = 150,
               .bytes = QByteArray("\x01\xfe", 2),
               .label = QStringLiteral("x"),
               .updatedAt = StoredMoment(QDateTime(QDate(2024, 3, 31), QTime(10, 15, 30, 999), Qt::UTC))};
  KindSample b = a;
  b.amount = dec("12.5");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  b.maybeDay = QDate(2024, 3, 31);
  EXPECT_NE(a, b);

  EXPECT_EQ(a.toString(),
            QStringLiteral("KindSample(id: 1, uid: null, code: EUR, flag: false, count: null, amount: 12.5, "
                           "maybeAmount: 123456789012345678901234.5, day: 2024-03-31 00:00:00.000, "
                           "maybeDay: null, ratio: 150.0, bytes: [1, 254], label: x, "
                           "updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null)"));
  EXPECT_EQ(a.toJson(database.computerClock()).dump(),
            R"({"id":1,"uid":null,"code":"EUR","flag":false,"count":null,"amount":12.5,)"
            R"("maybeAmount":123456789012345678901234.5,"day":1711843200000,"maybeDay":null,"ratio":150.0,)"
            R"("bytes":[1,254],"label":"x","updatedAt":1711880130000,"deletedAt":null})");
}

// The JSON form of a calendar day is its local midnight, in the zone of the
// document's computer.
TEST(TableLayerJson, CalendarDaysAreTheirLocalMidnight) {
  TestDatabase karachi("Asia/Karachi");  // UTC+5
  const KindSample row{.code = QStringLiteral("X"), .amount = dec("1"), .day = QDate(2024, 3, 31)};
  EXPECT_EQ(row.toJson(karachi.computerClock())["day"],
            QDateTime(QDate(2024, 3, 30), QTime(19, 0), Qt::UTC).toMSecsSinceEpoch());
}

// A decimal is a JSON number of its own digits, written and read back digit
// for digit whatever a double would make of it; older records that hold the
// decimal as a text still read.
TEST(TableLayerJson, DecimalsAreExactJsonNumbers) {
  TestDatabase database;
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"0", "0"},
      {"-0.00", "0"},
      {"12.50", "12.5"},
      {"-0.05", "-0.05"},
      {"1200", "1200"},
      {"1e3", "1000"},
      {"0.1", "0.1"},
      {"9007199254740993", "9007199254740993"},
      {"-9223372036854775809", "-9223372036854775809"},
      {"18446744073709551616", "18446744073709551616"},
      {"123456789012345678901234567890.000000000000000000000000000001",
       "123456789012345678901234567890.000000000000000000000000000001"},
      {"-0.000000000000000000000000000000000000000001", "-0.000000000000000000000000000000000000000001"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.value);
    const KindSample row{.code = QStringLiteral("X"),
                         .amount = dec(each.value),
                         .maybeAmount = dec(each.value),
                         .day = QDate(2024, 3, 31)};
    const std::string text = row.toJson(database.computerClock()).dump();
    EXPECT_NE(text.find(std::string(R"("amount":)") + each.written + ","), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(R"("maybeAmount":)") + each.written + ","), std::string::npos) << text;
    const std::optional<RecordJson> read = RecordJson::parse(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dump(), text);
    ASSERT_TRUE(read->decimal("amount").has_value());
    EXPECT_EQ(read->decimal("amount")->toStdString(), each.written);
    EXPECT_EQ(read->decimal("maybeAmount")->toStdString(), each.written);
    EXPECT_TRUE(nlohmann::json::accept(text));
  }

  // Beyond a double's range: nlohmann alone refuses such numbers.
  const std::string huge = "-1" + std::string(400, '0');
  const std::string tiny = "0." + std::string(400, '0') + "7";
  for (const std::string& value : {huge, tiny}) {
    SCOPED_TRACE(value.substr(0, 8));
    const KindSample row{.code = QStringLiteral("X"),
                         .amount = dec(value.c_str()),
                         .maybeAmount = dec(value.c_str()),
                         .day = QDate(2024, 3, 31),
                         .label = QStringLiteral(R"(a "1e999" b)")};
    const std::string text = row.toJson(database.computerClock()).dump();
    const std::optional<RecordJson> read = RecordJson::parse(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(read->dump(), text);
    EXPECT_EQ(read->decimal("amount")->toStdString(), value);
    EXPECT_EQ(read->decimal("maybeAmount")->toStdString(), value);
    EXPECT_EQ((*read)["label"], R"(a "1e999" b)");
  }
  EXPECT_FALSE(RecordJson::parse(R"({"a":[1e999]})").has_value());
  EXPECT_FALSE(RecordJson::parse(R"({"a":01e999})").has_value());
  EXPECT_FALSE(RecordJson::parse(R"({"a":"1e999})").has_value());

  const std::optional<RecordJson> old = RecordJson::parse(R"({"amount":"12.50","maybeAmount":null,"n":1.5e1,)"
                                                          R"("flag":true,"label":"x"})");
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->decimal("amount")->toStdString(), "12.5");
  EXPECT_EQ(old->decimal("maybeAmount"), std::nullopt);
  EXPECT_EQ(old->decimal("n")->toStdString(), "15");
  EXPECT_EQ(old->dump(), R"({"amount":"12.50","maybeAmount":null,"n":1.5e1,"flag":true,"label":"x"})");
  EXPECT_THROW((void)old->decimal("flag"), ArgumentError);
  EXPECT_THROW((void)old->decimal("label"), ArgumentError);
  EXPECT_THROW((void)old->decimal("missing"), ArgumentError);
  for (const char* notAnObject : {"", "[1]", "12.5", R"({"a":)", R"({"a":01})"}) {
    EXPECT_FALSE(RecordJson::parse(notAnObject).has_value()) << notAnObject;
  }
}

TEST_F(TableLayer, CopyWithReplacesOnlyTheGivenSlots) {
  const KindSamplesCompanion base = KindSamplesCompanion::insert(QStringLiteral("A"), dec("1"), QDate(2024, 1, 1),
                                                                 {.label = QStringLiteral("first")});
  const KindSamplesCompanion copy =
      base.copyWith({.amount = dec("2"), .updatedAt = QDateTime::fromSecsSinceEpoch(5), .deletedAt = std::nullopt});
  EXPECT_EQ(copy.code, base.code);
  EXPECT_EQ(copy.label, base.label);
  EXPECT_EQ(copy.amount, Value<Decimal>(dec("2")));
  EXPECT_TRUE(copy.deletedAt.present());
  EXPECT_FALSE(copy.uid.present());
  EXPECT_EQ(base.amount, Value<Decimal>(dec("1")));
}

TEST_F(TableLayer, CompositeKeysAndRowidSlots) {
  EXPECT_EQ(keyed.createStatement(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"keyed_samples\" (\"group_name\" TEXT NOT NULL, "
                           "\"position\" INTEGER NOT NULL, \"note\" TEXT NULL, \"created_at\" INTEGER NOT NULL, "
                           "PRIMARY KEY (\"group_name\", \"position\"));"));
  EXPECT_EQ(PlainSamplesTable(database).createStatement(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"plain_samples\" (\"name\" TEXT NOT NULL, "
                           "\"weight\" REAL NULL, PRIMARY KEY (\"name\"));"));

  // The NOT NULL moment takes its client default.
  keyed.insert(connection, KeyedSamplesCompanion::insert(QStringLiteral("g"), 1, {.note = QStringLiteral("first")}));
  EXPECT_EQ(keyed.insert(connection, KeyedSamplesCompanion::insert(QStringLiteral("g"), 1), InsertMode::orIgnore), 0);
  EXPECT_THROW(keyed.insert(connection, KeyedSamplesCompanion::insert(QStringLiteral("g"), 1)), DatabaseError);

  database.defaults.setNow(QDateTime::fromSecsSinceEpoch(2000000000));
  keyed.upsert(connection, KeyedSamplesCompanion::insert(QStringLiteral("g"), 1, {.note = QStringLiteral("second")}));
  keyed.upsert(connection, KeyedSamplesCompanion::insert(QStringLiteral("g"), 2));
  Statement select = connection.prepare("SELECT * FROM keyed_samples ORDER BY position");
  ASSERT_TRUE(select.step());
  const KeyedSample first = keyed.map(select.row());
  EXPECT_EQ(first.note, QStringLiteral("second"));
  // The update part sets what the companion holds, not the client defaults.
  EXPECT_EQ(first.createdAt.seconds(), 1711880130);
  ASSERT_TRUE(select.step());
  EXPECT_EQ(keyed.map(select.row()).createdAt.seconds(), 2000000000);

  EXPECT_EQ(KeyedSamplesCompanion{.rowid = 7}.toColumns(), (ColumnMap{{"rowid", qint64{7}}}));
}

}  // namespace
}  // namespace pv
