#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/future_watch.h"
#include "core/json_text.h"
#include "database/access/schedules/schedule_hold_records.h"
#include "schedule/schedule_holds.h"
#include "schedule/tests/catch_up_fixture.h"

namespace pv {
namespace {

using testing::waitFor;
using nlohmann::ordered_json;

const QString kKey = QStringLiteral("catch_up.holds_v1");

TEST(ScheduleHoldRecord, WritesTypeFrequencyReleasedInThatOrder) {
  EXPECT_EQ(dumpJson(ScheduleHold{2, 4, false}.toJson()), R"({"t":2,"f":4,"e":false})");
  const ScheduleHolds holds = {{QStringLiteral("b"), ScheduleHold{1, 7, true}},
                               {QStringLiteral("a"), ScheduleHold{2, 4, false}}};
  EXPECT_EQ(scheduleHoldsText(holds), QStringLiteral(R"({"a":{"t":2,"f":4,"e":false},"b":{"t":1,"f":7,"e":true}})"));
}

TEST(ScheduleHoldRecord, ReadsIntegersBooleansAndTextsApart) {
  const struct {
    const char* json;
    std::optional<ScheduleHold> hold;
  } cases[] = {
      {R"({"t":2,"f":4,"e":false})", ScheduleHold{2, 4, false}},
      {R"({"e":true,"f":4,"t":2})", ScheduleHold{2, 4, true}},
      {R"({"t":2,"f":4})", ScheduleHold{2, 4, false}},
      {R"({"t":2,"f":4,"e":"true"})", ScheduleHold{2, 4, false}},
      {R"({"t":2,"f":4,"e":1})", ScheduleHold{2, 4, false}},
      {R"({"t":"1","f":4,"e":false})", std::nullopt},
      {R"({"t":1.0,"f":4})", std::nullopt},
      {R"({"t":true,"f":4})", std::nullopt},
      {R"({"t":2,"f":null})", std::nullopt},
      {R"({"t":2})", std::nullopt},
      {R"({"t":18446744073709551615,"f":4})", std::nullopt},
      {R"([2,4,false])", std::nullopt},
      {R"("t")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ScheduleHold::fromJson(parseOrderedJsonOrThrow(c.json)), c.hold);
  }
}

TEST(ScheduleHoldRecord, StoredTextsThatHoldNothing) {
  const struct {
    const char* name;
    std::optional<QString> stored;
    ScheduleHolds holds;
  } cases[] = {
      {"absent", std::nullopt, {}},
      {"not JSON", QStringLiteral("{t:1"), {}},
      {"an array", QStringLiteral(R"([{"t":1,"f":4}])"), {}},
      {"a number", QStringLiteral("7"), {}},
      {"bad entries skipped",
       QStringLiteral(R"({"a":{"t":"1","f":4},"b":{"t":1,"f":4,"e":true},"c":[1,4],"d":{"t":2,"f":4}})"),
       {{QStringLiteral("b"), ScheduleHold{1, 4, true}}, {QStringLiteral("d"), ScheduleHold{2, 4, false}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseScheduleHolds(c.stored), c.holds);
  }
}

TEST(ScheduleHoldRecord, EmptyRecordsClearTheSetting) {
  testing::CatchUpDocument doc;
  waitFor(writeScheduleHolds(*doc.db, {{QStringLiteral("a"), ScheduleHold{2, 4, false}}})).waitForFinished();
  EXPECT_EQ(doc.db->getSetting(kKey).result(), QStringLiteral(R"({"a":{"t":2,"f":4,"e":false}})"));
  EXPECT_EQ(waitFor(readScheduleHolds(*doc.db)).result(), (ScheduleHolds{{QStringLiteral("a"), ScheduleHold{2, 4, false}}}));
  waitFor(writeScheduleHolds(*doc.db, {})).waitForFinished();
  EXPECT_EQ(doc.db->getSetting(kKey).result(), std::nullopt);
}

ScheduledTransaction scheduleOf(qint64 id, const char* uid, qint64 type = 2, qint64 frequency = 4) {
  ScheduledTransaction schedule;
  schedule.id = id;
  schedule.uid = uid == nullptr ? std::optional<QString>() : std::optional<QString>(QString::fromLatin1(uid));
  schedule.type = type;
  schedule.frequencyCode = frequency;
  return schedule;
}

// The doctor's answer, counting how often it is asked.
struct CountingDoctor {
  std::set<qint64> marks;
  bool fails = false;
  int asked = 0;
  MarkedScheduleIds hook() {
    return [this]() -> QFuture<std::set<qint64>> {
      ++asked;
      if (fails) return QtFuture::makeExceptionalFuture<std::set<qint64>>(std::make_exception_ptr(std::runtime_error("x")));
      return QtFuture::makeReadyFuture(marks);
    };
  }
};

class HeldSchedules : public ::testing::Test, public testing::CatchUpDocument {
 protected:
  std::set<qint64> held(const std::vector<ScheduledTransaction>& schedules, CountingDoctor& doctor, bool remember = true) {
    return waitFor(heldScheduleIds(*db, schedules, doctor.hook(), remember)).result();
  }
  ScheduleHolds stored() { return readScheduleHolds(*db).result(); }
};

TEST_F(HeldSchedules, RecordsWhatTheDoctorMarksAndReleasesOnChange) {
  CountingDoctor doctor{.marks = {7, 9}};
  const std::vector<ScheduledTransaction> first = {scheduleOf(7, "a"), scheduleOf(8, "b"), scheduleOf(9, "c", 1, 2)};
  EXPECT_EQ(held(first, doctor), (std::set<qint64>{7, 9}));
  EXPECT_EQ(doctor.asked, 1);
  EXPECT_EQ(stored(), (ScheduleHolds{{QStringLiteral("a"), ScheduleHold{2, 4, false}},
                                     {QStringLiteral("c"), ScheduleHold{1, 2, false}}}));

  // 7's frequency changed; the doctor no longer marks 9, which stays held.
  doctor.marks = {};
  const std::vector<ScheduledTransaction> second = {scheduleOf(7, "a", 2, 2), scheduleOf(8, "b"), scheduleOf(9, "c", 1, 2)};
  EXPECT_EQ(held(second, doctor), (std::set<qint64>{9}));
  EXPECT_EQ(doctor.asked, 2);  // for 8, which has no record
  EXPECT_EQ(stored(), (ScheduleHolds{{QStringLiteral("a"), ScheduleHold{2, 2, true}},
                                     {QStringLiteral("c"), ScheduleHold{1, 2, false}}}));

  // Released for good, even when it changes back and the doctor marks it.
  doctor.marks = {7};
  EXPECT_EQ(held({scheduleOf(7, "a"), scheduleOf(9, "c", 1, 2)}, doctor), (std::set<qint64>{9}));
  EXPECT_EQ(doctor.asked, 2);  // every schedule has a record: not asked
}

TEST_F(HeldSchedules, EdgeCases) {
  const struct {
    const char* name;
    std::optional<QString> before;
    std::vector<ScheduledTransaction> schedules;
    std::set<qint64> marks;
    bool remember;
    std::set<qint64> held;
    int asked;
    std::optional<QString> after;
  } cases[] = {
      {"marked without uid: held, no record", std::nullopt, {scheduleOf(5, ""), scheduleOf(6, nullptr)}, {5, 6}, true,
       {5, 6}, 1, std::nullopt},
      {"nothing due asks nothing", std::nullopt, {}, {1}, true, {}, 0, std::nullopt},
      {"without remembering nothing is written", std::nullopt, {scheduleOf(7, "a")}, {7}, false, {7}, 1, std::nullopt},
      {"a release is not written without remembering", QStringLiteral(R"({"a":{"t":2,"f":4,"e":false}})"),
       {scheduleOf(7, "a", 2, 9)}, {}, false, {}, 0, QStringLiteral(R"({"a":{"t":2,"f":4,"e":false}})")},
      {"an array holds nothing", QStringLiteral(R"([{"t":2,"f":4}])"), {scheduleOf(7, "a")}, {}, true, {}, 1,
       QStringLiteral(R"([{"t":2,"f":4}])")},
      {"a text type is no record", QStringLiteral(R"({"a":{"t":"2","f":4,"e":false}})"), {scheduleOf(7, "a")}, {7},
       true, {7}, 1, QStringLiteral(R"({"a":{"t":2,"f":4,"e":false}})")},
      {"a text true is not released", QStringLiteral(R"({"a":{"t":2,"f":4,"e":"true"}})"), {scheduleOf(7, "a")}, {},
       true, {7}, 0, QStringLiteral(R"({"a":{"t":2,"f":4,"e":"true"}})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before.has_value()) {
      db->setSetting(kKey, *c.before).waitForFinished();
    } else {
      db->clearSetting(kKey).waitForFinished();
    }
    CountingDoctor doctor{.marks = c.marks};
    EXPECT_EQ(held(c.schedules, doctor, c.remember), c.held);
    EXPECT_EQ(doctor.asked, c.asked);
    EXPECT_EQ(db->getSetting(kKey).result(), c.after);
  }
}

TEST_F(HeldSchedules, DoctorFailureFailsAndWritesNothing) {
  CountingDoctor doctor{.marks = {}, .fails = true};
  const QFuture<std::set<qint64>> asked = waitFor(heldScheduleIds(*db, {scheduleOf(7, "a")}, doctor.hook()));
  EXPECT_TRUE(failureOf(asked) != nullptr);
  EXPECT_EQ(doctor.asked, 1);
  EXPECT_EQ(db->getSetting(kKey).result(), std::nullopt);
}

TEST_F(HeldSchedules, DocumentWithoutLegacyPayloadMarksNothing) {
  EXPECT_EQ(waitFor(markedScheduleIds(*db)).result(), std::set<qint64>{});
}

}  // namespace
}  // namespace pv
