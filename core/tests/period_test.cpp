#include "core/period.h"

#include <gtest/gtest.h>
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::day;


TEST(DateFromParts, CarriesOutOfRangePartsOn) {
  struct Case {
    qint64 year, month, day;
    const char* date;
  };
  const Case cases[] = {
      {2024, 13, 1, "2025-01-01"},  {2024, 0, 1, "2023-12-01"},   {2024, -11, 1, "2023-01-01"},
      {2024, 3, 0, "2024-02-29"},   {2023, 3, 0, "2023-02-28"},   {2023, 2, 31, "2023-03-03"},
      {2024, 2, 31, "2024-03-02"},  {2024, 1, 366, "2024-12-31"}, {2024, 12, 32, "2025-01-01"},
      {2024, 1, -30, "2023-12-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(dateFromParts(c.year, c.month, c.day), day(c.date));
  }
}

TEST(DateFromParts, CountsYearsAstronomically) {
  // 1 BCE is year 0 for the arithmetic (QDate names it -1): the day before
  // 1 January of year 1 is 31 December of year 0.
  const QDate lastOfYearZero = dateFromParts(1, 1, 0);
  EXPECT_EQ(lastOfYearZero.addDays(1), QDate(1, 1, 1));
  EXPECT_EQ(yearOf(lastOfYearZero), 0);
  EXPECT_EQ(dayText(lastOfYearZero), "0-12-31");
  EXPECT_EQ(dateFromParts(0, 2, 29).month(), 2);  // year 0 is a leap year
  EXPECT_FALSE(dateFromParts(20'000'000, 1, 1).isValid());
  EXPECT_FALSE(dateFromParts(2024, 1, 1'000'000'000'000).isValid());
}

TEST(DateRange, CountsDaysAndMonthsOnTheCalendar) {
  EXPECT_EQ(DateRange(day("2024-03-01"), day("2024-03-01")).numberOfDays(), 1);
  EXPECT_EQ(DateRange(day("2024-03-02"), day("2024-03-01")).numberOfDays(), 0);
  // The spring clock change in most zones lies inside; days stay whole.
  EXPECT_EQ(DateRange(day("2024-03-01"), day("2024-04-30")).numberOfDays(), 61);
  EXPECT_EQ(DateRange(day("2024-01-31"), day("2024-02-01")).numberOfMonths(), 2);
  EXPECT_EQ(DateRange(day("2024-03-01"), day("2024-03-31")).numberOfMonths(), 1);
  EXPECT_EQ(DateRange(day("2023-11-15"), day("2024-02-01")).numberOfMonths(), 4);

  const DateRange march(day("2024-03-01"), day("2024-03-31"));
  EXPECT_TRUE(march.contains(day("2024-03-31")));
  EXPECT_TRUE(march.contains(day("2024-03-01")));
  EXPECT_FALSE(march.contains(day("2024-04-01")));
  EXPECT_FALSE(DateRange(day("2024-03-02"), day("2024-03-01")).contains(day("2024-03-01")));
  EXPECT_EQ(DateRange(day("2024-01-01"), day("2024-03-31")).toString(), "2024-01-01..2024-03-31");
}

struct ResolveCase {
  const char* today;
  PeriodType type;
  const char* range;
  PeriodContext context = {};
};

TEST(Period, ResolvesEveryTypeToItsDays) {
  const ResolveCase cases[] = {
      {"2024-03-07", PeriodType::today, "2024-03-07..2024-03-07"},
      {"2024-03-10", PeriodType::currentWeek, "2024-03-04..2024-03-10"},  // a Sunday
      {"2024-03-11", PeriodType::currentWeek, "2024-03-11..2024-03-17"},  // a Monday
      {"2024-03-11", PeriodType::previousWeek, "2024-03-04..2024-03-10"},
      {"2024-03-10", PeriodType::previousWeek, "2024-02-26..2024-03-03"},
      {"2024-02-10", PeriodType::currentMonth, "2024-02-01..2024-02-29"},
      {"2025-01-10", PeriodType::previousMonth, "2024-12-01..2024-12-31"},
      {"2024-03-31", PeriodType::previousMonth, "2024-02-01..2024-02-29"},
      {"2024-03-15", PeriodType::last30Days, "2024-02-15..2024-03-15"},
      {"2024-11-05", PeriodType::currentQuarter, "2024-10-01..2024-12-31"},
      {"2025-02-10", PeriodType::previousQuarter, "2024-10-01..2024-12-31"},
      {"2025-05-10", PeriodType::previousQuarter, "2025-01-01..2025-03-31"},
      {"2024-06-30", PeriodType::currentYear, "2024-01-01..2024-12-31"},
      {"2024-06-30", PeriodType::previousYear, "2023-01-01..2023-12-31"},
      {"2024-06-30", PeriodType::monthToDate, "2024-06-01..2024-06-30"},
      {"2024-06-30", PeriodType::quarterToDate, "2024-04-01..2024-06-30"},
      {"2024-06-30", PeriodType::yearToDate, "2024-01-01..2024-06-30"},
      {"2024-06-15", PeriodType::last12Months, "2023-06-16..2024-06-15"},
      {"2024-02-29", PeriodType::last12Months, "2023-03-01..2024-02-29"},
      {"2025-02-28", PeriodType::last12Months, "2024-02-29..2025-02-28"},
      {"2024-12-31", PeriodType::last12Months, "2024-01-01..2024-12-31"},
      {"2024-06-15", PeriodType::allToDate, "2024-06-15..2024-06-15"},
      {"2024-06-15",
       PeriodType::allToDate,
       "2019-04-02..2024-06-15",
       {.firstTxDate = day("2019-04-02")}},
      {"2024-06-15", PeriodType::allDates, "2024-06-15..2024-06-15"},
      {"2024-06-15",
       PeriodType::allDates,
       "2019-04-02..2024-08-01",
       {.firstTxDate = day("2019-04-02"), .lastTxDate = day("2024-08-01")}},
      {"2024-06-15", PeriodType::currentFiscalYear, "2024-01-01..2024-12-31"},
      {"2024-06-15", PeriodType::previousFiscalYear, "2023-01-01..2023-12-31"},
      {"2025-03-31", PeriodType::currentFiscalYear, "2024-04-01..2025-03-31", {.fiscalMonth = 4}},
      {"2025-04-01", PeriodType::currentFiscalYear, "2025-04-01..2026-03-31", {.fiscalMonth = 4}},
      {"2025-04-01", PeriodType::previousFiscalYear, "2024-04-01..2025-03-31", {.fiscalMonth = 4}},
      {"2025-03-31", PeriodType::previousFiscalYear, "2023-04-01..2024-03-31", {.fiscalMonth = 4}},
      // 31 February normalises in each year: 2 March in 2024, 3 March in 2025 and 2026.
      {"2025-03-02",
       PeriodType::currentFiscalYear,
       "2024-03-02..2025-03-02",
       {.fiscalMonth = 2, .fiscalDay = 31}},
      {"2025-03-03",
       PeriodType::currentFiscalYear,
       "2025-03-03..2026-03-02",
       {.fiscalMonth = 2, .fiscalDay = 31}},
      {"2024-10-14",
       PeriodType::currentFiscalYear,
       "2024-07-15..2025-07-14",
       {.fiscalMonth = 7, .fiscalDay = 15}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + std::string(enumName(c.type)));
    EXPECT_EQ(Period(c.type).resolve(day(c.today), c.context).toString(), c.range);
  }
}

TEST(Period, CustomDatesFallBackToToday) {
  const QDate today = day("2024-06-15");
  EXPECT_EQ(Period(PeriodType::customDates).resolve(today), DateRange(today, today));
  EXPECT_EQ(Period(PeriodType::customDates, day("2024-01-05")).resolve(today),
            DateRange(day("2024-01-05"), today));
  EXPECT_EQ(Period(PeriodType::customDates, std::nullopt, day("2024-07-01")).resolve(today),
            DateRange(today, day("2024-07-01")));
  const DateRange inverted =
      Period(PeriodType::customDates, day("2024-03-02"), day("2024-03-01")).resolve(today);
  EXPECT_EQ(inverted, DateRange(day("2024-03-02"), day("2024-03-01")));
  EXPECT_LE(inverted.numberOfDays(), 0);
  // Custom dates mean nothing to the other types.
  EXPECT_EQ(Period(PeriodType::today, day("2020-01-01"), day("2020-12-31")).resolve(today),
            DateRange(today, today));
}

TEST(Period, AverageMonths) {
  EXPECT_EQ(averageMonths(PeriodType::previousWeek, day("2024-03-07")), 1);
  EXPECT_EQ(averageMonths(PeriodType::last30Days, day("2024-03-29")), 2);
  EXPECT_EQ(averageMonths(PeriodType::last30Days, day("2024-03-30")), 1);
  EXPECT_EQ(averageMonths(PeriodType::last30Days, day("2024-03-31")), 1);
  EXPECT_EQ(averageMonths(PeriodType::previousQuarter, day("2024-03-07")), 3);
  EXPECT_EQ(averageMonths(PeriodType::last12Months, day("2024-03-07")), 12);
  EXPECT_EQ(averageMonths(PeriodType::previousFiscalYear, day("2024-03-07")), 12);
  EXPECT_EQ(averageMonths(PeriodType::yearToDate, day("2024-03-07")), std::nullopt);
  EXPECT_EQ(averageMonths(PeriodType::customDates, day("2024-03-07")), std::nullopt);
}

TEST(PeriodType, CodesTokensAndLabels) {
  int position = 0;
  // A day before year 0 reads back with its minus sign (found by fuzzing).
  const Period beforeYearZero = Period::parse(QStringLiteral("CUSTOM_DATES|0-1-0|"));
  EXPECT_EQ(beforeYearZero.serialize(), "CUSTOM_DATES|-1-12-31|");
  EXPECT_EQ(Period::parse(beforeYearZero.serialize()), beforeYearZero);
  for (const auto& v : codedValues<PeriodType>()) {
    SCOPED_TRACE(std::string(v.name));
    EXPECT_EQ(v.code, position++);
    EXPECT_EQ(periodTypeFromToken(periodToken(v.value)), v.value);
  }
  EXPECT_EQ(position, 19);
  EXPECT_EQ(periodToken(PeriodType::last30Days), "LAST_30_DAYS");
  EXPECT_EQ(periodLabel(PeriodType::monthToDate), "Month To Date");
  EXPECT_EQ(periodLabel(PeriodType::previousFiscalYear), "Previous Fiscal Year");
  EXPECT_EQ(code(PeriodType::previousFiscalYear), 18);
}

TEST(Period, ParsesEveryStoredText) {
  struct Case {
    const char* text;
    PeriodType type;
    std::optional<QDate> start;
    std::optional<QDate> end;
  };
  const Case cases[] = {
      {"TODAY", PeriodType::today, {}, {}},
      {"PREVIOUS_FISCAL_YEAR", PeriodType::previousFiscalYear, {}, {}},
      {"current_year", PeriodType::currentYear, {}, {}},
      {"", PeriodType::currentYear, {}, {}},
      {"NEXT_CENTURY", PeriodType::currentYear, {}, {}},
      {"TODAY ", PeriodType::currentYear, {}, {}},
      {"CUSTOM_DATES", PeriodType::customDates, {}, {}},
      {"CUSTOM_DATES||", PeriodType::customDates, {}, {}},
      {"CUSTOM_DATESX|2024-01-05", PeriodType::customDates, day("2024-01-05"), {}},
      {"CUSTOM_DATES|2024-01-05|", PeriodType::customDates, day("2024-01-05"), {}},
      {"CUSTOM_DATES|2024-1-5|x", PeriodType::customDates, day("2024-01-05"), {}},
      {"CUSTOM_DATES||2024-03-31", PeriodType::customDates, {}, day("2024-03-31")},
      {"CUSTOM_DATES|2024-01-05|2024-03-31|2030-01-01", PeriodType::customDates, day("2024-01-05"),
       day("2024-03-31")},
      {"CUSTOM_DATES|2024-13-01|2024-02-30", PeriodType::customDates, day("2025-01-01"),
       day("2024-03-01")},
      {"CUSTOM_DATES|+2024-01-05|0987-06-01", PeriodType::customDates, day("2024-01-05"),
       day("0987-06-01")},
      {"CUSTOM_DATES|-1-12-31|--1-1-1", PeriodType::customDates, dateFromParts(-1, 12, 31), {}},
      {"CUSTOM_DATES|2024-01|2024-01-05-1", PeriodType::customDates, {}, {}},
      {"CUSTOM_DATES| 2024-01-05|2024-O1-05", PeriodType::customDates, {}, {}},
      {"CUSTOM_DATES|2024--01|-|", PeriodType::customDates, {}, {}},
      {"CUSTOM_DATES|99999999999999999999999-01-01|2024-999999999999-01",
       PeriodType::customDates,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Period period = Period::parse(QString::fromLatin1(c.text));
    EXPECT_EQ(period.type(), c.type);
    EXPECT_EQ(period.customStart(), c.start);
    EXPECT_EQ(period.customEnd(), c.end);
  }
}

TEST(Period, SerializesAndReadsBack) {
  const Period custom(PeriodType::customDates, day("2024-01-05"), day("2024-03-31"));
  EXPECT_EQ(custom.serialize(), "CUSTOM_DATES|2024-01-05|2024-03-31");
  EXPECT_EQ(Period::parse(custom.serialize()), custom);
  EXPECT_EQ(Period(PeriodType::customDates).serialize(), "CUSTOM_DATES||");
  EXPECT_EQ(Period(PeriodType::customDates, std::nullopt, day("0987-01-05")).serialize(),
            "CUSTOM_DATES||987-01-05");
  // A day before year 0 reads back with its minus sign (found by fuzzing).
  const Period beforeYearZero = Period::parse(QStringLiteral("CUSTOM_DATES|0-1-0|"));
  EXPECT_EQ(beforeYearZero.serialize(), "CUSTOM_DATES|-1-12-31|");
  EXPECT_EQ(Period::parse(beforeYearZero.serialize()), beforeYearZero);
  for (const auto& v : codedValues<PeriodType>()) {
    SCOPED_TRACE(std::string(v.name));
    EXPECT_EQ(Period::parse(Period(v.value).serialize()), Period(v.value));
  }
  EXPECT_EQ(Period(PeriodType::quarterToDate).serialize(), "QUARTER_TO_DATE");
}

}  // namespace
}  // namespace pv
