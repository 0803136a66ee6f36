#include "mileage/model/trip_deduplicator.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "mileage/model/haversine.h"
#include "mileage/model/logbook_view.h"

namespace pv::mileage {
namespace {

using Map = std::map<QString, QString>;

const QDateTime kDay(QDate(2025, 3, 4), QTime(0, 0), Qt::UTC);

QDateTime at(int hour, int minute) { return kDay.addSecs(hour * 3600 + minute * 60); }

// Degrees of latitude for `meters` north of the equator.
double northOf(double meters) { return meters / 6'371'000.0 * 180.0 / std::numbers::pi; }

Trip autoTrip(const char* uid, QDateTime start, QDateTime end, const char* meters, double confidence = 0.9) {
  Trip trip;
  trip.uid = QString::fromLatin1(uid);
  trip.startTime = std::move(start);
  trip.endTime = std::move(end);
  trip.distanceMeters = *Decimal::parse(std::string_view(meters));
  trip.autoDetected = true;
  trip.confidence = confidence;
  trip.pointCount = 100;
  trip.startPoint = GeoPoint{0.0, 0.0};
  trip.endPoint = GeoPoint{0.0, 0.2};
  return trip;
}

// The pair of the commute example: 08:00–09:00 and 08:05–09:00, 20 and 21 km,
// starts and ends 50 m apart.
std::vector<Trip> commutePair(const char* secondMeters = "21000") {
  Trip first = autoTrip("a", at(8, 0), at(9, 0), "20000", 0.7);
  Trip second = autoTrip("b", at(8, 5), at(9, 0), secondMeters, 0.9);
  second.startPoint = GeoPoint{northOf(50.0), 0.0};
  second.endPoint = GeoPoint{northOf(50.0), 0.2};
  return {first, second};
}

// A latitude whose distance from the equator haversineMeters gives as
// exactly `meters`.
double latitudeAtExactly(double meters) {
  double lat = northOf(meters);
  for (int step = 0; step < 64 && haversineMeters(0, 0, lat, 0) != meters; ++step) {
    lat = std::nextafter(lat, haversineMeters(0, 0, lat, 0) < meters ? 90.0 : 0.0);
  }
  return lat;
}

TEST(TripDeduplicator, HaversineFollowsTheGreatCircle) {
  EXPECT_DOUBLE_EQ(haversineMeters(10, 20, 10, 20), 0.0);
  EXPECT_NEAR(haversineMeters(0, 0, 0, 1), 111'194.93, 0.01) << "one degree of the equator";
  EXPECT_NEAR(haversineMeters(90, 0, -90, 0), 12'742'000.0 * std::numbers::pi / 2, 1e-6) << "pole to pole";
  EXPECT_NEAR(haversineMeters(0, 0, 0, 180), 12'742'000.0 * std::numbers::pi / 2, 1e-6) << "capped at 1";
  EXPECT_TRUE(std::isnan(haversineMeters(std::nan(""), 0, 0, 0)));
}

TEST(TripDeduplicator, EdgeCasesOfThePairRules) {
  const double exactly300 = latitudeAtExactly(300.0);
  ASSERT_EQ(haversineMeters(0, 0, exactly300, 0), 300.0);

  struct Case {
    const char* name;
    std::vector<Trip> trips;
    Map duplicates;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, {}});
  {
    std::vector<Trip> manual = commutePair();
    for (Trip& trip : manual) trip.autoDetected = false;
    manual[1] = manual[0];
    manual[1].uid = QStringLiteral("b");
    cases.push_back({"identical manual trips both stay", manual, {}});
  }
  cases.push_back({"the higher confidence stays", commutePair(), {{"a", "b"}}});
  cases.push_back({"a distance 0.1667 apart keeps both", commutePair("24000"), {}});
  cases.push_back({"a distance exactly 0.15 apart is a duplicate", commutePair("17000"), {{"a", "b"}}});
  cases.push_back({"overlap exactly 0.8",
                   {autoTrip("a", at(8, 0), at(9, 0), "20000", 0.9), autoTrip("b", at(8, 12), at(9, 12), "20000", 0.5)},
                   {{"b", "a"}}});
  cases.push_back({"overlap just under 0.8",
                   {autoTrip("a", at(8, 0), at(9, 0), "20000", 0.9), autoTrip("b", at(8, 13), at(9, 13), "20000", 0.5)},
                   {}});
  {
    std::vector<Trip> pair = commutePair();
    pair[1].startPoint = GeoPoint{exactly300, 0.0};
    cases.push_back({"starts exactly 300 m apart", pair, {{"a", "b"}}});
    pair[1].startPoint = GeoPoint{std::nextafter(exactly300, 90.0) + northOf(0.01), 0.0};
    cases.push_back({"starts just over 300 m apart", pair, {}});
    pair = commutePair();
    pair[1].endPoint = GeoPoint{northOf(400.0), 0.2};
    cases.push_back({"ends 400 m apart", pair, {}});
    pair = commutePair();
    pair[0].endPoint = GeoPoint{std::nan(""), 0.2};
    cases.push_back({"an end that is no number is too far", pair, {}});
  }
  cases.push_back({"trips that only touch",
                   {autoTrip("a", at(8, 0), at(9, 0), "20000"), autoTrip("b", at(9, 0), at(10, 0), "20000")},
                   {}});
  cases.push_back({"a trip of zero duration neither is nor absorbs a duplicate",
                   {autoTrip("a", at(8, 30), at(8, 30), "20000", 0.99), autoTrip("b", at(8, 0), at(9, 0), "20000"),
                    autoTrip("c", at(8, 30), at(8, 30), "20000", 0.1)},
                   {}});
  {
    std::vector<Trip> pair = commutePair();
    for (Trip& trip : pair) {
      trip.startPoint.reset();
      trip.endPoint.reset();
    }
    cases.push_back({"no places, matching times and distances", pair, {{"a", "b"}}});
    pair[0].startPoint = GeoPoint{80.0, 80.0};
    cases.push_back({"a place on one side only passes", pair, {{"a", "b"}}});
  }
  cases.push_back({"zero distances skip the distance test",
                   {autoTrip("a", at(8, 0), at(9, 0), "0"), autoTrip("b", at(8, 0), at(9, 0), "0", 0.5)},
                   {{"b", "a"}}});
  {
    Trip x = autoTrip("x", at(8, 0), at(9, 0), "20000");
    Trip w = x;
    w.uid = QStringLiteral("w");
    cases.push_back({"equal confidence and points: the smaller uid stays", {x, w}, {{"x", "w"}}});
    Trip more = x;
    more.uid = QStringLiteral("z");
    more.pointCount = 101;
    cases.push_back({"then more points", {x, w, more}, {{"w", "z"}, {"x", "z"}}});
  }
  cases.push_back({"three mutual duplicates go to the best",
                   {autoTrip("c", at(8, 2), at(9, 0), "20000", 0.5), autoTrip("a", at(8, 0), at(9, 0), "20000", 0.9),
                    autoTrip("b", at(8, 1), at(9, 0), "20000", 0.7)},
                   {{"b", "a"}, {"c", "a"}}});
  {
    // b duplicates a, c duplicates b but not a: c is compared with a only,
    // since b, once absorbed, absorbs nothing.
    Trip a = autoTrip("a", at(8, 0), at(9, 0), "20000", 0.9);
    Trip b = autoTrip("b", at(8, 6), at(9, 6), "20000", 0.8);
    Trip c = autoTrip("c", at(8, 13), at(9, 13), "20000", 0.7);
    cases.push_back({"an absorbed trip absorbs nothing", {a, b, c}, {{"b", "a"}}});
  }
  {
    Trip gone = autoTrip("a", at(8, 0), at(9, 0), "20000", 0.99);
    gone.deletedAt = at(10, 0);
    cases.push_back({"a deleted trip is ignored", {gone, autoTrip("b", at(8, 0), at(9, 0), "20000")}, {}});
  }
  cases.push_back({"invalid moments are never duplicates",
                   {autoTrip("a", QDateTime(), at(9, 0), "20000"), autoTrip("b", at(8, 0), at(9, 0), "20000")},
                   {}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Map found = TripDeduplicator{}.dedupe(c.trips);
    EXPECT_EQ(found, c.duplicates);
    const LogbookView view = buildLogbookView(c.trips);
    // By uid: a point that is no number never equals itself.
    QStringList kept;
    QStringList shown;
    for (const Trip& trip : c.trips) {
      if (!c.duplicates.contains(trip.uid)) kept << trip.uid;
    }
    for (const Trip& trip : view.trips) shown << trip.uid;
    EXPECT_EQ(shown, kept) << "the rest, in input order";
  }
}

// The rule as written: the ranked walk comparing each keeper with every
// later trip.
Map plainRankedWalk(const std::vector<Trip>& trips) {
  std::vector<const Trip*> ranked;
  for (const Trip& trip : trips) {
    if (trip.autoDetected && !trip.deletedAt.has_value()) ranked.push_back(&trip);
  }
  std::sort(ranked.begin(), ranked.end(), [](const Trip* a, const Trip* b) { return ranksBefore(*a, *b); });
  const TripDeduplicator rules;
  Map duplicates;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    if (duplicates.contains(ranked[i]->uid)) continue;
    for (std::size_t j = i + 1; j < ranked.size(); ++j) {
      if (duplicates.contains(ranked[j]->uid)) continue;
      if (rules.isDuplicatePair(*ranked[i], *ranked[j])) duplicates.emplace(ranked[j]->uid, ranked[i]->uid);
    }
  }
  return duplicates;
}

TEST(TripDeduplicator, TheTimeSweepFindsWhatThePlainWalkFinds) {
  std::mt19937 random(20251218);
  std::size_t pairsFound = 0;
  for (int round = 0; round < 300; ++round) {
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    std::vector<Trip> trips;
    for (int i = 0; i < count; ++i) {
      // Starts within a few hours, so that many trips overlap.
      const qint64 startSecs = std::uniform_int_distribution<qint64>(0, 4 * 3600)(random);
      const qint64 length = std::uniform_int_distribution<int>(0, 9)(random) == 0
                                ? 0
                                : std::uniform_int_distribution<qint64>(60, 2 * 3600)(random);
      Trip trip = autoTrip("", kDay.addSecs(startSecs), kDay.addSecs(startSecs + length), "0");
      trip.uid = QStringLiteral("%1").arg(std::uniform_int_distribution<int>(0, 9999)(random), 4, 10, QLatin1Char('0')) +
                 QString::number(i);
      trip.distanceMeters = Decimal(std::uniform_int_distribution<int>(18000, 22000)(random));
      trip.confidence = std::uniform_int_distribution<int>(0, 3)(random) / 3.0;
      trip.pointCount = std::uniform_int_distribution<int>(0, 2)(random);
      trip.autoDetected = std::uniform_int_distribution<int>(0, 7)(random) != 0;
      if (std::uniform_int_distribution<int>(0, 9)(random) == 0) trip.deletedAt = kDay;
      if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
        trip.startPoint.reset();
      } else {
        trip.startPoint = GeoPoint{northOf(std::uniform_real_distribution<double>(0, 500)(random)), 0.0};
      }
      trips.push_back(std::move(trip));
    }
    const Map expected = plainRankedWalk(trips);
    pairsFound += expected.size();
    ASSERT_EQ(TripDeduplicator{}.dedupe(trips), expected) << "round " << round;
  }
  EXPECT_GT(pairsFound, 300u) << "the trips make enough duplicates to test anything";
}

}  // namespace
}  // namespace pv::mileage
