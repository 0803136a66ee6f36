#include "cloud/sync/incoming_days.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/incoming_day_counters.h"
#include "cloud/sync/tests/sync_document.h"
#include "core/tests/zone_clocks.h"
#include "database/engine/database_error.h"
#include "database/engine/transaction_context.h"
#include "database/stamps/readings_store.h"

namespace pv {
namespace {

using testing::utc;

constexpr qint64 kFiveOClockUtc = 18000;

// 2024-03-05 and the days around it, as stored.
const qint64 kMarch4 = storedSecondsOfCalendarDay(2024, 3, 4);
const qint64 kMarch5 = storedSecondsOfCalendarDay(2024, 3, 5);
const qint64 kMarch6 = storedSecondsOfCalendarDay(2024, 3, 6);

// This computer's zone for one case: the process's TZ and the clock.
struct Zone {
  explicit Zone(const char* id) : local(id), clock(testing::clockIn(id)) {}
  testing::ScopedLocalZone local;
  ZoneComputerClock clock;
};

OrderedJson transactionRow(const OrderedJson& date) { return OrderedJson{{"uid", "x"}, {"date", date}}; }

TEST(IncomingDaysDecisions, QuarterHourValuesMomentsAndValuesLeftAlone) {
  struct Case {
    const char* zone;
    OrderedJson raw;
    DaySource source = DaySource::counted;
    std::set<qint64> trusted = {};
    ElevenDecision eleven = ElevenDecision::undecided;
    std::optional<NormalisedColumn> expected = std::nullopt;  // none: left as it is
  };
  const qint64 at0507 = utc(2024, 3, 5, 3, 7, 12);
  const qint64 at1307 = utc(2024, 3, 5, 13, 7, 12);
  const qint64 at0500 = utc(2024, 3, 5, 5);
  const qint64 at1100 = utc(2024, 3, 5, 11);
  const qint64 at2300 = utc(2024, 3, 4, 23);
  const qint64 at0015 = utc(2024, 3, 5, 0, 15);
  const qint64 old1307 = utc(1960, 5, 1, 13, 7, 12);
  const qint64 summer0400 = utc(2024, 7, 5, 4);  // New York's midnight in summer time
  using K = StoredDayKind;
  const Case cases[] = {
      // Canonical, not integers, outside years 1 to 9999.
      {"UTC", kMarch5},
      {"UTC", storedSecondsOfCalendarDay(1960, 5, 1)},
      {"UTC", "1709632800"},
      {"UTC", 1709632800.5},
      {"UTC", nullptr},
      {"UTC", 253402300800},
      {"UTC", -62135596801},
      {"UTC", OrderedJson::array({at1307})},
      // Moments: this computer's day.
      {"UTC", at1307, DaySource::counted, {}, {}, NormalisedColumn{"date", K::moment, false, at1307, kMarch5}},
      {"America/New_York", at0507, DaySource::counted, {}, {}, NormalisedColumn{"date", K::moment, false, at0507, kMarch4}},
      {"UTC", old1307, DaySource::counted, {}, {},
       NormalisedColumn{"date", K::moment, false, old1307, storedSecondsOfCalendarDay(1960, 5, 1)}},
      // 05:00 UTC: a midnight that this computer shows, or provisionally this computer's day.
      {"America/New_York", at0500, DaySource::counted, {}, {}, NormalisedColumn{"date", K::midnight, false, at0500, kMarch5}},
      {"UTC", at0500, DaySource::counted, {}, {}, NormalisedColumn{"date", K::midnight, false, at0500, kMarch5}},
      {"America/New_York", summer0400, DaySource::counted, {}, {},
       NormalisedColumn{"date", K::midnight, false, summer0400, storedSecondsOfCalendarDay(2024, 7, 5)}},
      {"America/Chicago", at0500, DaySource::counted, {}, {}, NormalisedColumn{"date", K::moment, true, at0500, kMarch4}},
      {"America/Chicago", at0500, DaySource::counted, {kFiveOClockUtc}, {},
       NormalisedColumn{"date", K::midnight, false, at0500, kMarch5}},
      {"America/Chicago", at0500, DaySource::bankFile, {}, {}, NormalisedColumn{"date", K::moment, true, at0500, kMarch4}},
      {"America/Chicago", at0500, DaySource::alwaysShown, {kFiveOClockUtc}, {},
       NormalisedColumn{"date", K::moment, false, at0500, kMarch4}},
      // 11:00 UTC: UTC-11 or UTC+13.
      {"UTC", at1100, DaySource::counted, {}, {}, NormalisedColumn{"date", K::moment, true, at1100, kMarch5}},
      {"UTC", at1100, DaySource::counted, {39600}, {}, NormalisedColumn{"date", K::notTold, false, at1100, kMarch6}},
      {"UTC", at1100, DaySource::counted, {39600}, ElevenDecision::east,
       NormalisedColumn{"date", K::midnight, false, at1100, kMarch6}},
      {"UTC", at1100, DaySource::counted, {39600}, ElevenDecision::west,
       NormalisedColumn{"date", K::midnight, false, at1100, kMarch5}},
      // 23:00 UTC the day before: Berlin's midnight in winter.
      {"Europe/Berlin", at2300, DaySource::counted, {}, {}, NormalisedColumn{"date", K::midnight, false, at2300, kMarch5}},
      // A trusted mark that is no zone's midnight.
      {"UTC", at0015, DaySource::counted, {900}, {}, NormalisedColumn{"date", K::notTold, false, at0015, kMarch5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.raw.dump());
    const Zone zone(c.zone);
    const IncomingDays days(zone.clock, c.eleven, c.trusted);
    OrderedJson row = transactionRow(c.raw);
    const std::vector<NormalisedColumn> normalised = days.normalise(QStringLiteral("transactions"), row, c.source);
    if (!c.expected) {
      EXPECT_TRUE(normalised.empty());
      EXPECT_EQ(row, transactionRow(c.raw));
      continue;
    }
    ASSERT_EQ(normalised.size(), 1U);
    EXPECT_EQ(normalised[0], *c.expected);
    EXPECT_EQ(row["date"], c.expected->seconds);
  }
}

TEST(IncomingDaysDecisions, EveryDayColumnOfATableInOrder) {
  const Zone zone("UTC");
  const IncomingDays days(zone.clock, ElevenDecision::undecided, {});
  const qint64 moment = utc(2024, 3, 5, 13, 7, 12);
  OrderedJson row{{"end_date", moment}, {"anchor_date", kMarch4}, {"next_date", moment}, {"amount", moment}};
  const std::vector<NormalisedColumn> normalised = days.normalise(QStringLiteral("scheduled_transactions"), row, DaySource::counted);
  ASSERT_EQ(normalised.size(), 2U);
  EXPECT_EQ(normalised[0].column, QStringLiteral("next_date"));
  EXPECT_EQ(normalised[1].column, QStringLiteral("end_date"));
  EXPECT_EQ(row["amount"], moment);
  EXPECT_EQ(IncomingDays::columnsOf(QStringLiteral("scheduled_transactions")),
            (std::vector<QString>{"anchor_date", "next_date", "end_date", "last_posted_date"}));
  EXPECT_TRUE(IncomingDays::columnsOf(QStringLiteral("accounts")).empty());
  OrderedJson other{{"date", moment}};
  EXPECT_TRUE(days.normalise(QStringLiteral("accounts"), other, DaySource::counted).empty());
}

TEST(IncomingDaysDecisions, SourcesOfTransactionsAndTheElevenDecision) {
  const Zone zone("UTC");
  const IncomingDays days(zone.clock, ElevenDecision::undecided, {}, {7});
  const std::pair<OrderedJson, DaySource> sources[] = {
      {OrderedJson::object(), DaySource::counted},
      {{{"fitid", ""}, {"account_id", 7}}, DaySource::counted},
      {{{"fitid", 12}, {"account_id", 7}}, DaySource::counted},
      {{{"fitid", "F1"}, {"plaid_transaction_id", "P1"}, {"account_id", 7}}, DaySource::counted},
      {{{"fitid", "F1"}, {"plaid_transaction_id", 3}, {"account_id", 7}}, DaySource::counted},
      {{{"fitid", "F1"}, {"plaid_transaction_id", ""}, {"account_id", 7}}, DaySource::alwaysShown},
      {{{"fitid", "F1"}, {"plaid_transaction_id", nullptr}, {"account_id", 7}}, DaySource::alwaysShown},
      {{{"fitid", "F1"}, {"account_id", 8}}, DaySource::bankFile},
      {{{"fitid", "F1"}, {"account_id", "7"}}, DaySource::bankFile},
      {{{"fitid", "F1"}}, DaySource::bankFile},
  };
  for (const auto& [row, source] : sources) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(days.sourceOfTransaction(row), source);
  }
  using E = ElevenDecision;
  EXPECT_EQ(IncomingDays::elevenFor(E::undecided, {43200}), E::east);
  EXPECT_EQ(IncomingDays::elevenFor(E::undecided, {39600}), E::undecided);
  EXPECT_EQ(IncomingDays::elevenFor(E::west, {43200}), E::west);
}

TEST(IncomingTallyTest, WitnessesTheirCapAndTheStoredForm) {
  EXPECT_EQ(IncomingTally::hashOf(QString()), "811c9dc5");
  EXPECT_EQ(IncomingTally::hashOf(QStringLiteral("a")), "e40c292c");
  IncomingTally tally;
  EXPECT_TRUE(tally.isEmpty());
  EXPECT_EQ(tally.toText(), std::nullopt);
  for (std::size_t i = 0; i < IncomingTally::maxWitnesses; ++i) {
    ASSERT_TRUE(tally.witness(kFiveOClockUtc, QString::number(i)));
  }
  EXPECT_FALSE(tally.witness(kFiveOClockUtc, QStringLiteral("one more")));
  EXPECT_FALSE(tally.witness(kFiveOClockUtc, QStringLiteral("0")));
  EXPECT_TRUE(tally.witness(900, QStringLiteral("k")));
  EXPECT_FALSE(tally.witness(900, QStringLiteral("k")));
  tally.unwitness(900, QStringLiteral("k"));
  EXPECT_FALSE(tally.marks().contains(900));
  tally.addOffGrid();
  const IncomingTally again = IncomingTally::parse(tally.toText());
  EXPECT_EQ(again, tally);
  EXPECT_EQ(again.marks().at(kFiveOClockUtc).size(), IncomingTally::maxWitnesses);
}

TEST(IncomingTallyTest, UnreadableTalliesReadAsEmpty) {
  struct Case {
    std::optional<const char*> text;
    qint64 n;
    std::map<qint64, std::set<std::string>> marks;
  };
  const Case cases[] = {
      {std::nullopt, 0, {}},
      {"", 0, {}},
      {"{", 0, {}},
      {"[1]", 0, {}},
      {R"({"n": 3, "t": {"18000": ["b", "a"]}})", 3, {{18000, {"a", "b"}}}},
      {R"({"n": -3, "t": {"x": ["a"], "900": "a", "1800": [1, "c"], "2700": []}})", 0, {{1800, {"c"}}}},
      {R"({"n": 2.5, "t": []})", 0, {}},
      {R"({"n": 18446744073709551615})", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("none"));
    const IncomingTally tally =
        IncomingTally::parse(c.text ? std::optional<QString>(QString::fromUtf8(*c.text)) : std::nullopt);
    EXPECT_EQ(tally.offGrid(), c.n);
    EXPECT_EQ(tally.marks(), c.marks);
  }
  EXPECT_EQ(IncomingTally::parse(QStringLiteral(R"({"n": 3, "t": {"18000": ["b", "a"]}})")).toText(),
            std::optional<QString>(QStringLiteral(R"({"n":3,"t":{"18000":["a","b"]}})")));
}

}  // namespace
}  // namespace pv
