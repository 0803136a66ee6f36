#include "mileage/model/mileage_report.h"

#include <gtest/gtest.h>

#include <QTime>

#include <random>

#include "database/testing/test_database.h"
#include "mileage/model/rate_resolver.h"

namespace pv::mileage {
namespace {

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

MileageRate rate(const char* uid, QDate from, const char* value = "0.67", const char* jurisdiction = "US-IRS") {
  MileageRate made;
  made.uid = QString::fromLatin1(uid);
  made.jurisdiction = QString::fromLatin1(jurisdiction);
  made.ratePerUnit = dec(value);
  made.effectiveFrom = from;
  return made;
}

QDateTime local(int year, int month, int day, int hour = 12, int minute = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

Trip trip(QDateTime start, TripClassification classification, const char* meters = "1609.344") {
  Trip made;
  made.uid = start.toString(Qt::ISODate);
  made.startTime = start;
  made.endTime = start.addSecs(600);
  made.classification = classification;
  made.distanceMeters = dec(meters);
  return made;
}

TEST(MileageReport, SortedRatesAnswerAsTheResolver) {
  const testing::ScopedLocalZone zone("Pacific/Auckland");
  MileageRate capital = rate("capital", QDate(2025, 1, 1));
  capital.category = QStringLiteral("Business");
  MileageRate gone = rate("gone", QDate(2025, 6, 1));
  gone.deletedAt = local(2025, 6, 2);
  // Out of order, with ties of a day in both list orders.
  std::vector<MileageRate> rates = {rate("jul", QDate(2025, 7, 1)),      rate("jan", QDate(2025, 1, 1)),
                                    rate("jul-second", QDate(2025, 7, 1)), rate("ca", QDate(2025, 1, 1), "0.7", "CA"),
                                    capital, gone, rate("jan-second", QDate(2025, 1, 1))};
  std::mt19937 random(3);
  for (int day = 0; day < 40; ++day) {
    rates.push_back(rate("r", QDate(2024, 1, 1).addDays(std::uniform_int_distribution<int>(0, 700)(random))));
    rates.back().uid = QStringLiteral("r%1").arg(day);
  }
  const JurisdictionRates sorted(rates, QStringLiteral("US-IRS"));
  for (int hour = 0; hour < 24 * 800; hour += 7) {
    const QDateTime start = local(2023, 12, 30, 0, 30).addSecs(hour * 3600);
    const std::optional<MileageRate> expected = rateResolver.resolve(rates, start, QStringLiteral("US-IRS"));
    const MileageRate* got = sorted.resolve(start);
    ASSERT_EQ(got != nullptr, expected.has_value()) << start.toString(Qt::ISODate).toStdString();
    if (got != nullptr) {
      ASSERT_EQ(got->uid, expected->uid) << start.toString(Qt::ISODate).toStdString();
    }
  }
  EXPECT_EQ(sorted.resolve(local(2025, 7, 1, 0, 30))->uid, QStringLiteral("jul")) << "the first of its day";
  EXPECT_EQ(JurisdictionRates(rates, QStringLiteral("US-IRS ")).resolve(local(2025, 8, 1)), nullptr);
  EXPECT_EQ(rateJurisdictions(rates), (std::vector<QString>{QStringLiteral("CA"), QStringLiteral("US-IRS")}));
}

TEST(MileageReport, TotalsCountTripsAndValueOnlyThoseWithARate) {
  const std::vector<MileageRate> rates = {rate("jan", QDate(2025, 1, 1))};
  const JurisdictionRates usIrs(rates, QStringLiteral("US-IRS"));
  const JurisdictionRates none;
  const std::vector<Trip> trips = {trip(local(2025, 2, 1), TripClassification::business),
                                   trip(local(2024, 12, 31), TripClassification::business, "1000"),
                                   trip(local(2025, 2, 2), TripClassification::business, "3218.688"),
                                   trip(local(2025, 2, 3), TripClassification::personal)};
  const struct {
    const char* name;
    TripClassification classification;
    const JurisdictionRates* rates;
    int count;
    const char* meters;
    std::optional<QString> deduction;
    int unmatched;
  } cases[] = {
      {"business", TripClassification::business, &usIrs, 3, "5828.032", QStringLiteral("2.01"), 1},
      {"no jurisdiction", TripClassification::business, nullptr, 3, "5828.032", std::nullopt, 0},
      {"personal, no rates", TripClassification::personal, &none, 1, "1609.344", std::nullopt, 1},
      {"no trips", TripClassification::unclassified, &usIrs, 0, "0", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const ClassificationTotals totals = classificationTotals(trips, c.classification, c.rates);
    EXPECT_EQ(totals.trips, c.count) << c.name;
    EXPECT_EQ(totals.meters, dec(c.meters)) << c.name;
    EXPECT_EQ(totals.deduction.has_value(), c.deduction.has_value()) << c.name;
    if (totals.deduction && c.deduction) {
      EXPECT_EQ(totals.deduction->toString(), *c.deduction) << c.name;
    }
    EXPECT_EQ(totals.unmatched, c.unmatched) << c.name;
  }
}

TEST(MileageReport, ThePeriodTakesWholeLocalDays) {
  const testing::ScopedLocalZone zone("Pacific/Auckland");
  const std::vector<Trip> trips = {trip(local(2025, 3, 31, 23, 50), TripClassification::business),
                                   trip(local(2025, 4, 1, 0, 10), TripClassification::business),
                                   trip(local(2024, 11, 5), TripClassification::personal)};
  const DateRange march = tripPeriodRange(PeriodType::currentMonth, QDate(2025, 3, 14), trips);
  ASSERT_EQ(tripsInRange(trips, march).size(), 1u) << "23:50 on the last day is in";
  EXPECT_EQ(tripsInRange(trips, march)[0].uid, trips[0].uid);
  EXPECT_EQ(tripPeriodRange(PeriodType::allDates, QDate(2026, 1, 1), trips),
            DateRange(QDate(2024, 11, 5), QDate(2025, 4, 1)));
  EXPECT_EQ(tripPeriodRange(PeriodType::currentFiscalYear, QDate(2025, 3, 14), trips, 4, 1),
            DateRange(QDate(2024, 4, 1), QDate(2025, 3, 31)));
}

}  // namespace
}  // namespace pv::mileage
