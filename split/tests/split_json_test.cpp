// The stored JSON form: which keys are written, how amounts, enumerations and
// moments read back, and which payloads are refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "database/testing/test_database.h"
#include "split/records/split_json.h"
#include "split/records/split_moment_text.h"
#include "split/tests/split_builders.h"

namespace pv {
namespace {

using testing::amounts;
using testing::dec;

OrderedJson parsed(const char* text) { return parseOrderedJsonOrThrow(text); }

std::vector<std::string> keysOf(const OrderedJson& json) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  return keys;
}

SplitExpense everyField() {
  SplitExpense expense = testing::ExpenseBuilder("110.5", {"a", "me"});
  expense.payments = {{"a", dec("100")}, {"me", dec("10.5")}};
  expense.method = SplitMethod::items;
  expense.minorUnitDigits = 3;
  expense.weights = amounts({{"a", "2"}});
  expense.percentages = amounts({{"me", "12.5"}});
  expense.exactShares = amounts({{"a", "-0.05"}});
  expense.items = {{"i1", dec("90"), QStringLiteral("Pizza"), {"a"}}, {"i2", dec("10"), std::nullopt, {}}};
  expense.adjustments = {{AdjustmentKind::discount, dec("2"), AdjustmentAllocation::specificMembers, {"me"}},
                         {AdjustmentKind::tip, dec("12.5"), AdjustmentAllocation::payerAbsorbs, {}}};
  expense.description = QStringLiteral("Dîner");
  expense.occurredAt = SplitMoment(1'711'800'000'123'456);
  expense.deletedAt = SplitMoment(-1);
  expense.sourceReceiptUid = QStringLiteral("r1");
  return expense;
}

TEST(SplitJson, WritesEachKeyInItsOrderAndOnlyWhenItHoldsSomething) {
  const SplitExpense bare = testing::ExpenseBuilder("10", {});
  EXPECT_EQ(dumpJson(SplitJson::expenseToJson(bare)),
            R"({"uid":"e1","currency":"USD","minorUnitDigits":2,"total":"10","payments":[],)"
            R"("participantIds":[],"method":"equal"})");
  EXPECT_EQ(keysOf(SplitJson::expenseToJson(everyField())),
            (std::vector<std::string>{"uid", "currency", "minorUnitDigits", "total", "payments", "participantIds",
                                      "method", "weights", "percentages", "exactShares", "items", "adjustments",
                                      "description", "occurredAt", "deletedAt", "sourceReceiptUid"}));
  const OrderedJson full = SplitJson::expenseToJson(everyField());
  EXPECT_EQ(dumpJson(full["items"]),
            R"([{"uid":"i1","amount":"90","description":"Pizza","assignedMemberIds":["a"]},{"uid":"i2","amount":"10"}])");
  EXPECT_EQ(dumpJson(full["adjustments"]),
            R"([{"kind":"discount","amount":"2","allocation":"specificMembers","specificMemberIds":["me"]},)"
            R"({"kind":"tip","amount":"12.5","allocation":"payerAbsorbs"}])");
  EXPECT_EQ(full["deletedAt"], "1969-12-31T23:59:59.999999Z");

  const Settlement settlement{"s1", "a", "me", "EUR", dec("3"), std::nullopt, std::nullopt};
  EXPECT_EQ(dumpJson(SplitJson::settlementToJson(settlement)),
            R"({"uid":"s1","fromMemberId":"a","toMemberId":"me","currency":"EUR","amount":"3"})");
  SplitPerson person{.uid = "p1", .name = "Ann", .deletedAt = std::nullopt, .linkedMemberId = "m1",
                     .sourceGroupId = std::nullopt};
  EXPECT_EQ(dumpJson(SplitJson::personToJson(person)), R"({"uid":"p1","name":"Ann","linkedMemberId":"m1"})");
}

TEST(SplitJson, EveryFieldReadsBackAsWritten) {
  const SplitExpense expense = everyField();
  EXPECT_EQ(SplitJson::expenseFromJson(SplitJson::expenseToJson(expense)), expense);
  const Settlement settlement{"s1", "a", "me", "EUR", dec("3.25"), QStringLiteral("cash"), SplitMoment(5)};
  EXPECT_EQ(SplitJson::settlementFromJson(SplitJson::settlementToJson(settlement)), settlement);
}

TEST(SplitJson, AmountsReadOnlyAsBoundedDecimalText) {
  const struct {
    const char* stored;
    std::optional<const char*> written;
  } cases[] = {
      {"12.50", "12.5"}, {"1e3", "1000"}, {"-3", "-3"},   {"+0.050", "0.05"}, {"-0", "0"},
      {"2.5E-1", "0.25"}, {"1e5000", std::nullopt},       {"1e99999999999999999999", std::nullopt},
      {".5", std::nullopt}, {"5.", std::nullopt},        {"1,5", std::nullopt}, {" 1", std::nullopt},
      {"", std::nullopt}, {"1e", std::nullopt},          {"0x10", std::nullopt}, {"NaN", std::nullopt},
      {"١٢", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::optional<Decimal> read = SplitJson::parseAmountText(QString::fromUtf8(c.stored));
    ASSERT_EQ(read.has_value(), c.written.has_value());
    if (read) {
      EXPECT_EQ(SplitJson::amountText(*read), QString::fromUtf8(*c.written));
    }
  }
  // The same rule inside a payload, where a JSON number is no decimal text.
  EXPECT_EQ(SplitJson::expenseFromJson(parsed(R"({"uid":"e","currency":"USD","total":"12.50"})")).total, dec("12.5"));
  for (const char* payload : {R"({"uid":"e","currency":"USD","total":12.5})",
                              R"({"uid":"e","currency":"USD","total":"1e1000000"})",
                              R"({"uid":"e","currency":"USD","total":"1","payments":[{"memberId":"a","amount":"x"}]})"}) {
    SCOPED_TRACE(payload);
    EXPECT_THROW((void)SplitJson::expenseFromJson(parsed(payload)), SplitRecordError);
  }
}

TEST(SplitJson, UnknownEnumerationNamesFallBack) {
  const SplitExpense read = SplitJson::expenseFromJson(parsed(
      R"({"uid":"e","currency":"USD","total":"9","method":"split",)"
      R"("adjustments":[{"kind":"bonus","amount":"1","allocation":"Equal"},{"amount":"2"},)"
      R"({"kind":"tip","amount":"3","allocation":"equal"}]})"));
  EXPECT_EQ(read.method, SplitMethod::equal);
  ASSERT_EQ(read.adjustments.size(), 3U);
  EXPECT_EQ(read.adjustments[0].kind, AdjustmentKind::fee);
  EXPECT_EQ(read.adjustments[0].allocation, AdjustmentAllocation::proportional);
  EXPECT_EQ(read.adjustments[1].kind, AdjustmentKind::fee);
  EXPECT_EQ(read.adjustments[2].kind, AdjustmentKind::tip);
  EXPECT_EQ(read.adjustments[2].allocation, AdjustmentAllocation::equal);
  EXPECT_EQ(SplitJson::expenseFromJson(parsed(R"({"uid":"e","currency":"USD","total":"9","method":"Items"})")).method,
            SplitMethod::equal);
}

TEST(SplitJson, DigitsDefaultToTwoAndCutFractions) {
  const struct {
    const char* digits;
    std::optional<int> read;
  } cases[] = {{"", 2}, {R"(,"minorUnitDigits":0)", 0}, {R"(,"minorUnitDigits":3.9)", 3},
               {R"(,"minorUnitDigits":null)", 2}, {R"(,"minorUnitDigits":"2")", std::nullopt},
               {R"(,"minorUnitDigits":1e300)", std::nullopt}, {R"(,"minorUnitDigits":99999999999)", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    const std::string payload = std::string(R"({"uid":"e","currency":"USD","total":"1")") + c.digits + "}";
    if (c.read) {
      EXPECT_EQ(SplitJson::expenseFromJson(parsed(payload.c_str())).minorUnitDigits, *c.read);
    } else {
      EXPECT_THROW((void)SplitJson::expenseFromJson(parsed(payload.c_str())), SplitRecordError);
    }
  }
}

TEST(SplitJson, RefusesPayloadsThatLackOrMistypeARequiredKey) {
  const struct {
    const char* payload;
    const char* message;
  } cases[] = {
      {R"({"currency":"USD","total":"1"})", "uid: is required"},
      {R"({"uid":"e","total":"1"})", "currency: is required"},
      {R"({"uid":"e","currency":"USD"})", "total: is required"},
      {R"({"uid":7,"currency":"USD","total":"1"})", "uid: must be a string"},
      {R"({"uid":"e","currency":"USD","total":"1","participantIds":["a",2]})",
       "participantIds: must be an array of member ids"},
      {R"({"uid":"e","currency":"USD","total":"1","weights":{"a":1}})", "weights: must be decimal text"},
      {R"({"uid":"e","currency":"USD","total":"1","items":[{"amount":"1"}]})", "uid: is required"},
      {R"({"uid":"e","currency":"USD","total":"1","occurredAt":"yesterday"})",
       "occurredAt: must be an ISO-8601 date or date-time"},
      {R"([1,2])", "expense: must be a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    try {
      (void)SplitJson::expenseFromJson(parsed(c.payload));
      ADD_FAILURE() << "read";
    } catch (const SplitRecordError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  for (const char* key : {"uid", "fromMemberId", "toMemberId", "currency", "amount"}) {
    SCOPED_TRACE(key);
    OrderedJson settlement = parsed(R"({"uid":"s","fromMemberId":"a","toMemberId":"b","currency":"USD","amount":"1"})");
    settlement.erase(key);
    EXPECT_THROW((void)SplitJson::settlementFromJson(settlement), SplitRecordError);
  }
}

TEST(SplitJson, PeopleAndGroupLinksReadLeniently) {
  const SplitPerson person = SplitJson::personFromJson("p1", SplitMoment(7), parsed(R"({"uid":"other"})"));
  EXPECT_EQ(person.uid, "p1");
  EXPECT_EQ(person.name, "?");
  EXPECT_EQ(person.deletedAt, SplitMoment(7));
  EXPECT_FALSE(person.linkedMemberId.has_value());
  EXPECT_EQ(SplitJson::groupLinkFromJson(parsed(R"({"groupId":"g","expenseUid":"e"})")),
            (SplitGroupLink{"g", "e"}));
  for (const char* link : {R"({"groupId":"","expenseUid":"e"})", R"({"groupId":"g","expenseUid":""})",
                           R"({"groupId":"g"})", R"({"groupId":1,"expenseUid":"e"})"}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(SplitJson::groupLinkFromJson(parsed(link)).has_value());
  }
}

TEST(SplitMomentText, KeepsMicrosecondsAndWritesUtc) {
  const struct {
    qint64 micros;
    const char* text;
  } written[] = {{0, "1970-01-01T00:00:00.000Z"},
                 {1'711'800'000'123'000, "2024-03-30T12:00:00.123Z"},
                 {1'711'800'000'123'456, "2024-03-30T12:00:00.123456Z"},
                 {-1, "1969-12-31T23:59:59.999999Z"},
                 {-62'135'596'800'000'000, "0001-01-01T00:00:00.000Z"},
                 {253'402'300'800'000'000, "+010000-01-01T00:00:00.000Z"},
                 {SplitMoment::kMaxMicros, "+275760-09-13T00:00:00.000Z"},
                 {-SplitMoment::kMaxMicros, "-271821-04-20T00:00:00.000Z"}};
  for (const auto& c : written) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitMomentText(SplitMoment(c.micros)), QString::fromLatin1(c.text));
    EXPECT_EQ(parseSplitMoment(QString::fromLatin1(c.text)), SplitMoment(c.micros));
  }
}

TEST(SplitMomentText, ReadsIsoFormsAndRefusesTheRest) {
  testing::ScopedLocalZone berlin{"Europe/Berlin"};
  const qint64 noonUtc = 1'711'800'000'000'000;
  const struct {
    const char* text;
    std::optional<qint64> micros;
  } cases[] = {
      {"2024-03-30T12:00:00Z", noonUtc},
      {"2024-03-30T13:30:00+01:30", noonUtc},
      {"20240330T070000-0500", noonUtc},
      {"2024-03-30 12:00:00.1234567z", noonUtc + 123'456},
      {"2024-03-30T12:00Z", noonUtc},
      {"2024-03-30T12Z", noonUtc},
      {"2024-03-30T13:00:00", noonUtc},  // Berlin's wall clock in winter time
      {"2024-03-30", noonUtc - 13 * 3'600'000'000LL},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-03-30T24:00:00Z", std::nullopt},
      {"2024-03-30T12:00:60Z", std::nullopt},
      {"2024-0330", std::nullopt},
      {"+275760-09-13T00:00:00.001Z", std::nullopt},
      {"+999999-01-01T00:00:00Z", std::nullopt},
      {"March 30, 2024", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<SplitMoment> read = parseSplitMoment(QString::fromLatin1(c.text));
    ASSERT_EQ(read.has_value(), c.micros.has_value());
    if (read) {
      EXPECT_EQ(read->micros(), *c.micros);
    }
  }
}

}  // namespace
}  // namespace pv
