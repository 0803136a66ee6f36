#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "cloud/store/firestore_rest_client.h"
#include "cloud/store/firestore_values.h"
#include "cloud/store/firestore_writes.h"
#include "core/error.h"

namespace pv {
namespace {

OrderedJson json(std::string_view text) { return parseOrderedJsonOrThrow(text); }

const QString kRoot = QStringLiteral("projects/p/databases/(default)/documents");

TEST(FirestoreValues, EachKindEncodesToItsTypedValueAndBack) {
  const qint64 big = (1LL << 53) + 1;
  const struct {
    FirestoreValue value;
    const char* wire;
  } cases[] = {
      {FirestoreValue(), R"({"nullValue":null})"},
      {FirestoreValue(big), R"({"integerValue":"9007199254740993"})"},
      {FirestoreValue(std::numeric_limits<qint64>::min()), R"({"integerValue":"-9223372036854775808"})"},
      {FirestoreValue(1.5), R"({"doubleValue":1.5})"},
      {FirestoreValue(true), R"({"booleanValue":true})"},
      {FirestoreValue("héllo"), R"({"stringValue":"héllo"})"},
      {FirestoreValue(QByteArray("\xfb\xff\xfe", 3)), R"({"bytesValue":"-__-"})"},
      {FirestoreValue(QByteArray("a", 1)), R"({"bytesValue":"YQ=="})"},
      {FirestoreValue(FirestoreTimestamp::fromMillis(1'700'000'000'123)), R"({"timestampValue":"2023-11-14T22:13:20.123Z"})"},
      {FirestoreValue(FirestoreTimestamp{1'700'000'000'123'456}), R"({"timestampValue":"2023-11-14T22:13:20.123456Z"})"},
      {FirestoreValue(FirestoreTimestamp{-1}), R"({"timestampValue":"1969-12-31T23:59:59.999999Z"})"},
      {FirestoreValue(FirestoreList{1, "x"}), R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"x"}]}})"},
      {FirestoreValue(FirestoreFields{{"z", 1}, {"a", FirestoreFields{}}}),
       R"({"mapValue":{"fields":{"z":{"integerValue":"1"},"a":{"mapValue":{"fields":{}}}}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    EXPECT_EQ(dumpJson(encodeValue(c.value)), c.wire);
    EXPECT_EQ(decodeValue(json(c.wire)), c.value);
  }
}

TEST(FirestoreValues, DecodingReadsTheStoresOtherFormsAndNeverThrows) {
  const struct {
    const char* wire;
    FirestoreValue value;
  } cases[] = {
      {R"({"integerValue":42})", FirestoreValue(42)},
      {R"({"integerValue":"12x"})", FirestoreValue()},
      {R"({"integerValue":"99999999999999999999"})", FirestoreValue()},
      {R"({"integerValue":18446744073709551615})", FirestoreValue()},
      {R"({"doubleValue":3})", FirestoreValue(3.0)},
      {R"({"doubleValue":"NaN"})", FirestoreValue()},
      {R"({"nullValue":"whatever","booleanValue":true})", FirestoreValue()},
      {R"({"bytesValue":"+/+/"})", FirestoreValue(QByteArray("\xfb\xff\xbf", 3))},
      {R"({"bytesValue":"YQ"})", FirestoreValue(QByteArray("a"))},
      {R"({"bytesValue":"Y"})", FirestoreValue()},
      {R"({"bytesValue":"Y=Q="})", FirestoreValue()},
      {R"({"bytesValue":"YQ!="})", FirestoreValue()},
      {R"({"timestampValue":"2024-02-29T10:00:00.123456789Z"})", FirestoreValue(FirestoreTimestamp{1709200800123456})},
      {R"({"timestampValue":"2024-02-29T12:00:00+02:00"})", FirestoreValue(FirestoreTimestamp{1709200800000000})},
      {R"({"timestampValue":"2023-02-29T10:00:00Z"})", FirestoreValue()},
      {R"({"timestampValue":"2024-01-01T24:00:00Z"})", FirestoreValue()},
      {R"({"timestampValue":"2024-01-01T10:00:00"})", FirestoreValue()},
      {R"({"timestampValue":"2024-01-01T10:00:00.Z"})", FirestoreValue()},
      {R"({"arrayValue":{}})", FirestoreValue(FirestoreList{})},
      {R"({"arrayValue":{"values":{}}})", FirestoreValue(FirestoreList{})},
      {R"({"mapValue":{}})", FirestoreValue(FirestoreFields{})},
      {R"({"mapValue":{"fields":[1]}})", FirestoreValue(FirestoreFields{})},
      {R"({"referenceValue":"projects/p/databases/(default)/documents/a/b"})", FirestoreValue()},
      {R"({"geoPointValue":{"latitude":1,"longitude":2}})", FirestoreValue()},
      {R"({"stringValue":7})", FirestoreValue()},
      {R"("text")", FirestoreValue()},
      {R"([1])", FirestoreValue()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    EXPECT_EQ(decodeValue(json(c.wire)), c.value);
  }
  const FirestoreFields fields = decodeFields(json(R"({"b":{"booleanValue":false},"a":{"oops":1}})"));
  EXPECT_EQ(fields.names(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
  EXPECT_TRUE(fields.find(QStringLiteral("a"))->isAbsent());
  EXPECT_TRUE(decodeFields(json("[]")).empty());
}

TEST(FirestoreValues, ValuesWithoutAWireFormAreArgumentErrors) {
  const FirestoreValue cases[] = {
      FirestoreValue(std::numeric_limits<double>::quiet_NaN()),
      FirestoreValue(std::numeric_limits<double>::infinity()),
      FirestoreValue(FirestoreTimestamp{-62135596800000001}),  // a microsecond before the year 1
      FirestoreValue(FirestoreTimestamp{253402300800000000}),  // the year 10000
      FirestoreValue(FirestoreList{FirestoreFields{{"deep", -std::numeric_limits<double>::infinity()}}}),
  };
  for (const FirestoreValue& value : cases) {
    try {
      (void)encodeValue(value);
      ADD_FAILURE() << "encoded";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.field(), "value");
    }
  }
  EXPECT_EQ(dumpJson(encodeValue(FirestoreTimestamp{-62135596800000000})),
            R"({"timestampValue":"0001-01-01T00:00:00.000Z"})");
}

TEST(FirestoreValues, UpdateMaskPathsWalkNonEmptyMapsDepthFirst) {
  const FirestoreFields fields{
      {"amount", 5},
      {"meta", FirestoreFields{{"count", 1}, {"extra", FirestoreFields{}}}},
      {"key-version", 2},
      {"list", FirestoreList{FirestoreFields{{"x", 1}}}},
  };
  EXPECT_EQ(updateMaskPaths(fields), (QStringList{QStringLiteral("amount"), QStringLiteral("meta.count"),
                                                  QStringLiteral("meta.extra"), QStringLiteral("`key-version`"),
                                                  QStringLiteral("list")}));
  const struct {
    const char* name;
    const char* segment;
  } segments[] = {{"_a1", "_a1"}, {"1a", "`1a`"}, {"", "``"}, {"a`b\\c", "`a\\`b\\\\c`"}, {"é", "`é`"}};
  for (const auto& s : segments) EXPECT_EQ(fieldPathSegment(QString::fromUtf8(s.name)), QString::fromUtf8(s.segment));
}

TEST(FirestoreWrites, EachKindHasItsWireForm) {
  const FirestoreFields fields{{"n", 1}};
  const struct {
    FirestoreWrite write;
    const char* wire;
  } cases[] = {
      {FirestoreWrite::set(QStringLiteral("a/b"), fields),
       R"({"update":{"name":"projects/p/databases/(default)/documents/a/b","fields":{"n":{"integerValue":"1"}}}})"},
      {FirestoreWrite::set(QStringLiteral("a/b"), fields, {QStringLiteral("serverUpdatedAt"), QStringLiteral("atMillis")}),
       R"({"update":{"name":"projects/p/databases/(default)/documents/a/b","fields":{"n":{"integerValue":"1"}}},)"
       R"("updateTransforms":[{"fieldPath":"serverUpdatedAt","setToServerValue":"REQUEST_TIME"},)"
       R"({"fieldPath":"atMillis","setToServerValue":"REQUEST_TIME"}]})"},
      {FirestoreWrite::update(QStringLiteral("a/b"), fields),
       R"({"update":{"name":"projects/p/databases/(default)/documents/a/b","fields":{"n":{"integerValue":"1"}}},)"
       R"("updateMask":{"fieldPaths":["n"]}})"},
      {FirestoreWrite::update(QStringLiteral("a/b"), fields, ExistsPrecondition{true}),
       R"({"update":{"name":"projects/p/databases/(default)/documents/a/b","fields":{"n":{"integerValue":"1"}}},)"
       R"("updateMask":{"fieldPaths":["n"]},"currentDocument":{"exists":true}})"},
      {FirestoreWrite::create(QStringLiteral("a/b"), fields),
       R"({"update":{"name":"projects/p/databases/(default)/documents/a/b","fields":{"n":{"integerValue":"1"}}},)"
       R"("currentDocument":{"exists":false}})"},
      {FirestoreWrite::remove(QStringLiteral("a/b")), R"({"delete":"projects/p/databases/(default)/documents/a/b"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(dumpJson(c.write.toWire(kRoot)), c.wire);
  EXPECT_EQ(dumpJson(FirestoreFilter{QStringLiteral("day"), FilterOp::greaterThanOrEqualTo, 3}.toWire()),
            R"({"fieldFilter":{"field":{"fieldPath":"day"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"3"}}})");
  EXPECT_EQ(toString(FilterOp::lessThanOrEqualTo), QStringLiteral("_FilterOp.lessThanOrEqualTo"));
  EXPECT_STREQ(wireName(FilterOp::equal), "EQUAL");
  EXPECT_EQ(dumpJson(FirestoreOrderBy{QStringLiteral("__name__"), true}.toWire()),
            R"({"field":{"fieldPath":"__name__"},"direction":"DESCENDING"})");
}

TEST(FirestoreQueries, TheStructuredQueryHoldsOnlyWhatIsGiven) {
  const FirestoreFilter a{QStringLiteral("a"), FilterOp::equal, true};
  const FirestoreFilter b{QStringLiteral("b"), FilterOp::lessThanOrEqualTo, 2};
  const struct {
    FirestoreQuery query;
    const char* wire;
  } cases[] = {
      {{}, R"({"from":[{"collectionId":"records","allDescendants":false}]})"},
      {{.where = {a}},
       R"({"from":[{"collectionId":"records","allDescendants":false}],)"
       R"("where":{"fieldFilter":{"field":{"fieldPath":"a"},"op":"EQUAL","value":{"booleanValue":true}}}})"},
      {{.where = {a, b}},
       R"({"from":[{"collectionId":"records","allDescendants":false}],"where":{"compositeFilter":{"op":"AND","filters":[)"
       R"({"fieldFilter":{"field":{"fieldPath":"a"},"op":"EQUAL","value":{"booleanValue":true}}},)"
       R"({"fieldFilter":{"field":{"fieldPath":"b"},"op":"LESS_THAN_OR_EQUAL","value":{"integerValue":"2"}}}]}}})"},
      {{.orderBy = {{QStringLiteral("serverUpdatedAt"), false}, {QStringLiteral("recordUid"), false}},
        .startAfter = std::vector<FirestoreCursorValue>{FirestoreValue(FirestoreTimestamp::fromMillis(0)),
                                                        FirestoreValue("r1")},
        .limit = 200},
       R"({"from":[{"collectionId":"records","allDescendants":false}],"orderBy":[)"
       R"({"field":{"fieldPath":"serverUpdatedAt"},"direction":"ASCENDING"},)"
       R"({"field":{"fieldPath":"recordUid"},"direction":"ASCENDING"}],)"
       R"("startAt":{"values":[{"timestampValue":"1970-01-01T00:00:00.000Z"},{"stringValue":"r1"}],"before":false},)"
       R"("limit":200})"},
      {{.startAfter = std::vector<FirestoreCursorValue>{FirestoreDocumentRef{QStringLiteral("u/x/records/r9")}}},
       R"({"from":[{"collectionId":"records","allDescendants":false}],"startAt":{"values":[)"
       R"({"referenceValue":"projects/p/databases/(default)/documents/u/x/records/r9"}],"before":false}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dumpJson(FirestoreRestClient::structuredQuery(kRoot, QStringLiteral("records"), c.query)), c.wire);
  }
  EXPECT_THROW((void)FirestoreRestClient::structuredQuery(
                   kRoot, QStringLiteral("records"),
                   {.where = {{QStringLiteral("x"), FilterOp::equal, std::numeric_limits<double>::infinity()}}}),
               ArgumentError);
  EXPECT_THROW((void)FirestoreRestClient::structuredQuery(kRoot, QStringLiteral("records"), {.limit = -1}),
               ArgumentError);
}

}  // namespace
}  // namespace pv
