#include "mileage/model/rate_resolver.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "database/testing/test_database.h"

namespace pv::mileage {
namespace {

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

MileageRate rate(const char* uid, QDate from, const char* value = "0.67", const char* jurisdiction = "US-IRS") {
  MileageRate made;
  made.uid = QString::fromLatin1(uid);
  made.jurisdiction = QString::fromLatin1(jurisdiction);
  made.year = from.year();
  made.ratePerUnit = dec(value);
  made.effectiveFrom = from;
  return made;
}

TEST(RateResolver, TheLatestLiveBusinessRateOfTheJurisdictionApplies) {
  // Far from UTC, so that a local midnight and a UTC midnight differ.
  const testing::ScopedLocalZone zone("Pacific/Auckland");
  const auto local = [](int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
  };
  MileageRate capital = rate("capital", QDate(2025, 1, 1));
  capital.category = QStringLiteral("Business");
  MileageRate gone = rate("gone", QDate(2025, 6, 1));
  gone.deletedAt = local(2025, 6, 2, 9, 0);
  const std::vector<MileageRate> rates = {rate("jan", QDate(2025, 1, 1)), rate("jul", QDate(2025, 7, 1)),
                                          rate("jul-second", QDate(2025, 7, 1)), rate("ca", QDate(2025, 1, 1), "0.7", "CA"),
                                          capital, gone};
  struct Case {
    const char* name;
    QDateTime start;
    QString jurisdiction;
    std::optional<const char*> uid;
  };
  const Case cases[] = {
      {"March gets January's", local(2025, 3, 10, 12, 0), QStringLiteral("US-IRS"), "jan"},
      {"August gets July's, the first of that day", local(2025, 8, 10, 12, 0), QStringLiteral("US-IRS"), "jul"},
      {"the effective day from its local midnight", local(2025, 7, 1, 0, 30), QStringLiteral("US-IRS"), "jul"},
      {"the day before it", local(2025, 6, 30, 23, 59), QStringLiteral("US-IRS"), "jan"},
      {"a deleted rate never applies", local(2025, 6, 15, 12, 0), QStringLiteral("US-IRS"), "jan"},
      {"nothing before the first day", local(2024, 12, 31, 23, 59), QStringLiteral("US-IRS"), std::nullopt},
      {"another jurisdiction", local(2025, 3, 10, 12, 0), QStringLiteral("CA"), "ca"},
      {"a trailing blank matches nothing", local(2025, 3, 10, 12, 0), QStringLiteral("CA "), std::nullopt},
      {"case counts", local(2025, 3, 10, 12, 0), QStringLiteral("ca"), std::nullopt},
      {"an invalid start", QDateTime(), QStringLiteral("US-IRS"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MileageRate> found = rateResolver.resolve(rates, c.start, c.jurisdiction);
    if (!c.uid.has_value()) {
      EXPECT_FALSE(found.has_value());
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->uid, QString::fromLatin1(*c.uid));
  }
  EXPECT_FALSE(rateResolver.resolve({capital}, local(2025, 3, 10, 12, 0), QStringLiteral("US-IRS")).has_value())
      << "only the category business, exactly";
  EXPECT_FALSE(rateResolver.resolve({}, local(2025, 3, 10, 12, 0), QStringLiteral("US-IRS")).has_value());
}

TEST(RateResolver, DistancesAndDeductionsAreExact) {
  struct Case {
    const char* meters;
    DistanceUnit unit;
    const char* inUnit;
  };
  const Case cases[] = {
      {"1000", DistanceUnit::miles, "0.621371"},  // 0.6213711…, cut
      {"32186.88", DistanceUnit::miles, "20"},
      {"201.168", DistanceUnit::miles, "0.125"},
      {"16093.44", DistanceUnit::kilometers, "16.09344"},
      {"0.0000001", DistanceUnit::kilometers, "0.0000000001"},  // terminates: not cut
      {"0", DistanceUnit::miles, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meters);
    EXPECT_EQ(rateResolver.distanceInUnit(dec(c.meters), c.unit), dec(c.inUnit));
  }
  Trip trip;
  trip.distanceMeters = dec("1000");
  EXPECT_EQ(rateResolver.deduction(trip, rate("r", QDate(2025, 1, 1), "0.67")), dec("0.41631857")) << "never rounded";
  MileageRate perKm = rate("k", QDate(2025, 1, 1), "0.3");
  perKm.unit = DistanceUnit::kilometers;
  trip.distanceMeters = dec("16093.44");
  EXPECT_EQ(rateResolver.deduction(trip, perKm), dec("4.828032"));
}

}  // namespace
}  // namespace pv::mileage
