#include "mileage/model/mileage_format.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "core/money.h"
#include "database/testing/test_database.h"

namespace pv::mileage {
namespace {

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

const NumberMarks kPoint{};
const NumberMarks kComma{QStringLiteral(","), QStringLiteral(".")};

TEST(MileageFormat, MilesAreExactWhenTheQuotientTerminatesElseCutToTwoPlaces) {
  struct Case {
    const char* meters;
    const char* miles;
    const char* pointText;
    const char* commaText;
  };
  const Case cases[] = {
      {"0", "0", "0 mi", "0 mi"},
      {"201.168", "0.125", "0.125 mi", "0,125 mi"},
      {"1000", "0.62", "0.62 mi", "0,62 mi"},  // 0.6213…, cut, not rounded up
      {"2000", "1.24", "1.24 mi", "1,24 mi"},
      {"16093.44", "10", "10 mi", "10 mi"},
      {"-1000", "-0.62", "-0.62 mi", "-0,62 mi"},  // toward zero
      {"1609343.999", "999.99", "999.99 mi", "999,99 mi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meters);
    EXPECT_EQ(metersToMiles(dec(c.meters)), dec(c.miles));
    EXPECT_EQ(formatMiles(dec(c.meters), kPoint), QString::fromUtf8(c.pointText));
    EXPECT_EQ(formatMiles(dec(c.meters), kComma), QString::fromUtf8(c.commaText));
  }
  EXPECT_EQ(metersPerMile(), dec("1609.344"));
  EXPECT_EQ(milesToMeters(dec("0.125")), dec("201.168"));
  EXPECT_EQ(milesToMeters(dec("12.5")), dec("20116.8"));
}

TEST(MileageFormat, OdometerLabelShowsWhatIsThere) {
  struct Case {
    std::optional<const char*> start;
    std::optional<const char*> end;
    const NumberMarks* marks;
    std::optional<const char*> label;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, &kPoint, std::nullopt},
      {std::nullopt, "12360.2", &kPoint, "Odometer 12360.2"},
      {"12345.6", std::nullopt, &kPoint, "Odometer 12345.6"},
      {"12345.6", "12360.2", &kPoint, "Odometer 12345.6 → 12360.2 (+14.6)"},
      {"12345.6", "12360.2", &kComma, "Odometer 12345,6 → 12360,2 (+14,6)"},
      {"12345.60", "12345.6", &kPoint, "Odometer 12345.6 → 12345.6 (+0)"},
      {"100", "90.5", &kPoint, "Odometer 100 → 90.5 (-9.5)"},
  };
  for (const Case& c : cases) {
    const auto reading = [](const std::optional<const char*>& text) -> std::optional<Decimal> {
      if (!text.has_value()) return std::nullopt;
      return dec(*text);
    };
    const std::optional<QString> label = odometerLabel(reading(c.end), *c.marks, reading(c.start));
    if (!c.label.has_value()) {
      EXPECT_FALSE(label.has_value());
      continue;
    }
    EXPECT_EQ(label, QString::fromUtf8(*c.label));
  }
}

TEST(MileageFormat, ClockTimesAreLocalOnATwelveHourClock) {
  const testing::ScopedLocalZone zone("America/New_York");
  const QDate day(2025, 7, 14);
  const auto at = [&](int hour, int minute, int second = 0) {
    return QDateTime(day, QTime(hour, minute, second), Qt::LocalTime);
  };
  struct Case {
    int hour;
    int minute;
    const char* shown;
  };
  const Case cases[] = {{0, 0, "12:00 AM"},  {0, 5, "12:05 AM"},  {9, 5, "9:05 AM"},  {11, 59, "11:59 AM"},
                        {12, 0, "12:00 PM"}, {12, 30, "12:30 PM"}, {13, 7, "1:07 PM"}, {23, 59, "11:59 PM"}};
  for (const Case& c : cases) EXPECT_EQ(formatClockTime(at(c.hour, c.minute)), QString::fromUtf8(c.shown));
  // A UTC moment shows on the local clock: 16:30 UTC is 12:30 in New York's summer.
  EXPECT_EQ(formatClockTime(QDateTime(day, QTime(16, 30), Qt::UTC)), QStringLiteral("12:30 PM"));

  EXPECT_EQ(tripTimeLabel(at(8, 0, 10), at(8, 0, 50)), QStringLiteral("8:00 AM")) << "one minute";
  EXPECT_EQ(tripTimeLabel(at(8, 0), at(9, 15)), QStringLiteral("8:00 AM – 9:15 AM"));
  EXPECT_EQ(tripTimeLabel(at(11, 45), at(12, 10)), QStringLiteral("11:45 AM – 12:10 PM"));
  EXPECT_EQ(formatClockTime(QDateTime()), QString()) << "no moment, no time";
  EXPECT_EQ(tripTimeLabel(at(8, 0), QDateTime()), QStringLiteral("8:00 AM"));
  EXPECT_EQ(tripTimeLabel(QDateTime(), at(9, 0)), QStringLiteral("9:00 AM"));
}

}  // namespace
}  // namespace pv::mileage
