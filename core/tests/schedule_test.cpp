#include "core/schedule.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "core/period.h"
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::day;

using testing::FT;


QString joined(const QList<QDate>& dates) {
  QStringList texts;
  for (const QDate& date : dates) texts.append(dayText(date));
  return texts.join(u' ');
}

TEST(FrequencyType, CodesLabelsAndFallback) {
  int expected = 1;
  for (const auto& v : codedValues<FT>()) {
    SCOPED_TRACE(std::string(v.name));
    EXPECT_EQ(v.code, expected++);
    EXPECT_EQ(fromCode<FT>(v.code), v.value);
  }
  EXPECT_EQ(fromCode<FT>(0), FT::oneMonth);
  EXPECT_EQ(fromCode<FT>(15), FT::oneMonth);
  EXPECT_EQ(fromCode<FT>(-4), FT::oneMonth);
  EXPECT_EQ(code(FT::threeWeeks), 14);
  EXPECT_EQ(frequencyLabel(FT::twiceAMonth), "Twice a month");
  EXPECT_EQ(frequencyLabel(FT::threeWeeks), "Every 3 weeks");
  EXPECT_EQ(frequencyLabel(FT::oneDay), "Daily");
  EXPECT_EQ(toString(FT::fourWeeks), "FrequencyType.fourWeeks");
}

TEST(Recurrence, NextOccurrencesAfterADay) {
  struct Case {
    FT frequency;
    const char* anchor;
    const char* after;
    int count;
    const char* dates;
  };
  const Case cases[] = {
      {FT::oneMonth, "2024-01-31", "2024-02-01", 3, "2024-02-29 2024-03-31 2024-04-30"},
      {FT::quarter, "2023-11-30", "2024-01-01", 2, "2024-02-29 2024-05-30"},
      {FT::oneWeek, "2024-01-01", "2024-01-01", 1, "2024-01-08"},
      {FT::oneWeek, "2024-01-01", "2023-12-31", 2, "2024-01-01 2024-01-08"},
      {FT::oneYear, "2024-02-29", "2024-02-29", 4, "2025-02-28 2026-02-28 2027-02-28 2028-02-29"},
      {FT::twoYears, "2024-02-29", "2024-03-01", 2, "2026-02-28 2028-02-29"},
      {FT::sixMonths, "2023-08-31", "2023-08-31", 3, "2024-02-29 2024-08-31 2025-02-28"},
      {FT::twoMonths, "2024-12-31", "2024-12-31", 2, "2025-02-28 2025-04-30"},
      {FT::fourMonths, "2024-10-31", "2025-01-01", 1, "2025-02-28"},
      // Decades after the anchor the month-end is still clamped afresh each time.
      {FT::oneMonth, "1990-01-31", "2024-02-10", 2, "2024-02-29 2024-03-31"},
      {FT::oneDay, "2024-02-27", "2024-02-28", 2, "2024-02-29 2024-03-01"},
      {FT::fourWeeks, "2024-01-01", "2024-03-01", 1, "2024-03-25"},
      {FT::threeWeeks, "2024-01-01", "2023-06-01", 1, "2024-01-01"},
      {FT::twoWeeks, "2000-01-03", "2024-03-10", 1, "2024-03-11"},
      {FT::once, "2024-05-01", "2024-05-01", 3, ""},
      {FT::once, "2024-05-01", "2024-04-30", 3, "2024-05-01"},
      {FT::oneMonth, "2024-01-31", "2024-02-01", 0, ""},
      {FT::oneMonth, "2024-01-31", "2024-02-01", -2, ""},
      {FT::twiceAMonth, "2024-01-15", "2024-01-14", 6,
       "2024-01-15 2024-01-31 2024-02-15 2024-02-29 2024-03-15 2024-03-31"},
      {FT::twiceAMonth, "2025-01-10", "2025-01-10", 4,
       "2025-01-25 2025-02-10 2025-02-25 2025-03-10"},
      {FT::twiceAMonth, "2024-01-01", "2024-02-01", 2, "2024-02-16 2024-03-01"},
      // 24000 half-month steps are a thousand years: 1000-01-01 never reaches 2024.
      {FT::twiceAMonth, "1000-01-01", "2024-01-01", 1, ""},
      {FT::twiceAMonth, "1030-01-01", "2024-01-01", 1, "2024-01-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(enumName(c.frequency)) + " " + c.anchor + " after " + c.after);
    EXPECT_EQ(joined(nextOccurrences(c.frequency, day(c.anchor), day(c.after), c.count)),
              QString::fromLatin1(c.dates));
  }
}

// The arithmetic jump must land on exactly the dates a plain walk of the
// series from the anchor finds.
TEST(Recurrence, JumpAgreesWithWalkingTheSeries) {
  struct Series {
    FT frequency;
    bool inMonths;
    int step;
  };
  const Series series[] = {
      {FT::oneDay, false, 1},      {FT::oneWeek, false, 7},    {FT::twoWeeks, false, 14},
      {FT::threeWeeks, false, 21}, {FT::fourWeeks, false, 28}, {FT::oneMonth, true, 1},
      {FT::twoMonths, true, 2},    {FT::quarter, true, 3},     {FT::fourMonths, true, 4},
      {FT::sixMonths, true, 6},    {FT::oneYear, true, 12},    {FT::twoYears, true, 24},
  };
  const QDate anchors[] = {day("2020-01-31"), day("2020-02-29"), day("2021-08-30"),
                           day("2019-12-15")};
  for (const Series& s : series) {
    for (const QDate& anchor : anchors) {
      QList<QDate> walk;
      for (int k = 0; k < 1000; ++k) {
        walk.append(s.inMonths ? anchor.addMonths(k * s.step) : anchor.addDays(k * s.step));
      }
      for (QDate after = anchor.addDays(-40); after < anchor.addDays(900);
           after = after.addDays(3)) {
        qsizetype first = 0;
        while (walk[first] <= after) ++first;
        SCOPED_TRACE(std::string(enumName(s.frequency)) + " " + dayText(anchor).toStdString() +
                     " after " + dayText(after).toStdString());
        ASSERT_EQ(nextOccurrences(s.frequency, anchor, after, 3), walk.mid(first, 3));
      }
    }
  }
}

TEST(Recurrence, SeriesEndsWhereDatesRunOut) {
  // Date building stops at ten million years; the series must end, not spin.
  const QDate anchor = dateFromParts(10'000'000, 11, 30);
  EXPECT_EQ(nextOccurrences(FT::oneMonth, anchor, anchor, 5), QList<QDate>{anchor.addDays(30)});
  EXPECT_EQ(nextOccurrences(FT::oneMonth, anchor, anchor.addDays(400), 1), QList<QDate>{});
}

TEST(Recurrence, HalfMonthStep) {
  const char* const steps[][2] = {
      {"2025-02-14", "2025-03-01"}, {"2024-02-14", "2024-02-29"}, {"2024-02-29", "2024-03-15"},
      {"2025-02-28", "2025-03-15"}, {"2025-01-15", "2025-01-31"}, {"2025-01-31", "2025-02-15"},
      {"2025-01-16", "2025-02-01"}, {"2025-04-20", "2025-05-05"}, {"2025-12-31", "2026-01-15"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step[0]);
    EXPECT_EQ(halfMonthStep(day(step[0])), day(step[1]));
  }
}

TEST(Recurrence, AdvanceDecidesWhetherTheScheduleEnds) {
  struct Case {
    const char* name;
    FT frequency;
    const char* anchor;
    std::optional<QDate> endDate;
    const char* current;
    std::optional<qint64> remaining;
    ScheduleAdvance expected;
  };
  const Case cases[] = {
      {"no limits",
       FT::oneMonth,
       "2024-01-31",
       {},
       "2024-02-29",
       {},
       {std::nullopt, day("2024-03-31"), false}},
      {"last payment",
       FT::oneMonth,
       "2024-01-15",
       {},
       "2024-02-15",
       1,
       {0, day("2024-03-15"), true}},
      {"payments left",
       FT::oneMonth,
       "2024-01-15",
       {},
       "2024-02-15",
       3,
       {2, day("2024-03-15"), false}},
      {"count already spent",
       FT::oneMonth,
       "2024-01-15",
       {},
       "2024-02-15",
       0,
       {-1, day("2024-03-15"), true}},
      {"negative count",
       FT::oneWeek,
       "2024-01-01",
       {},
       "2024-01-08",
       -5,
       {-6, day("2024-01-15"), true}},
      {"next on the end date",
       FT::oneMonth,
       "2024-01-15",
       day("2024-03-15"),
       "2024-02-15",
       {},
       {std::nullopt, day("2024-03-15"), true}},
      {"next before the end date",
       FT::oneMonth,
       "2024-01-15",
       day("2024-03-16"),
       "2024-02-15",
       {},
       {std::nullopt, day("2024-03-15"), false}},
      {"once", FT::once, "2024-05-01", {}, "2024-05-01", 5, {4, std::nullopt, true}},
      {"once not yet due",
       FT::once,
       "2024-05-01",
       {},
       "2024-04-01",
       {},
       {std::nullopt, day("2024-05-01"), true}},
      {"twice a month steps from current",
       FT::twiceAMonth,
       "2024-01-01",
       {},
       "2025-02-14",
       {},
       {std::nullopt, day("2025-03-01"), false}},
      {"twice a month in a leap year",
       FT::twiceAMonth,
       "2024-01-14",
       {},
       "2024-02-14",
       {},
       {std::nullopt, day("2024-02-29"), false}},
      {"twice a month from the last day",
       FT::twiceAMonth,
       "2024-01-14",
       {},
       "2024-02-29",
       {},
       {std::nullopt, day("2024-03-15"), false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScheduleAdvance got =
        advanceSchedule(day(c.anchor), c.endDate, c.frequency, day(c.current), c.remaining);
    EXPECT_EQ(got.remainingPayments, c.expected.remainingPayments);
    EXPECT_EQ(got.nextDate, c.expected.nextDate);
    EXPECT_EQ(got.finished, c.expected.finished);
  }
}

TEST(Recurrence, PostingDatesUpToADay) {
  struct Case {
    const char* name;
    FT frequency;
    const char* anchor;
    const char* nextDate;
    const char* through;
    PostingLimits limits;
    const char* dates;
  };
  const Case cases[] = {
      {"month ends",
       FT::oneMonth,
       "2024-01-31",
       "2024-01-31",
       "2024-05-15",
       {},
       "2024-01-31 2024-02-29 2024-03-31 2024-04-30"},
      {"through the next date",
       FT::oneMonth,
       "2024-01-31",
       "2024-03-31",
       "2024-03-31",
       {},
       "2024-03-31"},
      {"nothing due", FT::oneMonth, "2024-01-31", "2024-03-31", "2024-03-30", {}, ""},
      {"limit one",
       FT::oneDay,
       "2024-01-01",
       "2024-01-01",
       "2024-12-31",
       {.limit = 1},
       "2024-01-01"},
      {"three payments",
       FT::oneWeek,
       "2024-01-01",
       "2024-01-08",
       "2024-12-31",
       {.remainingPayments = 3},
       "2024-01-08 2024-01-15 2024-01-22"},
      {"spent count still posts the stored date",
       FT::oneWeek,
       "2024-01-01",
       "2024-01-08",
       "2024-12-31",
       {.remainingPayments = 0},
       "2024-01-08"},
      {"end date not posted",
       FT::oneMonth,
       "2024-01-15",
       "2024-01-15",
       "2024-12-31",
       {.endDate = day("2024-03-15")},
       "2024-01-15 2024-02-15"},
      {"stored date after the end date",
       FT::oneMonth,
       "2024-01-15",
       "2024-06-15",
       "2024-12-31",
       {.endDate = day("2024-03-15")},
       "2024-06-15"},
      {"once", FT::once, "2024-01-15", "2024-01-15", "2024-12-31", {}, "2024-01-15"},
      {"twice a month",
       FT::twiceAMonth,
       "2024-01-15",
       "2024-01-15",
       "2024-03-01",
       {},
       "2024-01-15 2024-01-31 2024-02-15 2024-02-29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(joined(scheduledPostingDates(day(c.anchor), c.frequency, day(c.nextDate),
                                           day(c.through), c.limits)),
              QString::fromLatin1(c.dates));
  }
}

TEST(Recurrence, PostingDatesStopAtTheLimit) {
  const auto dates =
      scheduledPostingDates(day("1900-01-01"), FT::oneDay, day("1900-01-01"), day("2100-01-01"));
  EXPECT_EQ(dates.size(), 5000);
  EXPECT_EQ(dates.last(), day("1900-01-01").addDays(4999));
  EXPECT_EQ(scheduledPostingDates(day("1900-01-01"), FT::oneDay, day("1900-01-01"),
                                  day("2100-01-01"), {.limit = 20000})
                .size(),
            20000);
}

}  // namespace
}  // namespace pv
