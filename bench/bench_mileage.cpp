// The mileage log's trips: the trips watch with the logbook made from each
// list (what follows every classification click on the trips tab) in a
// document of 10,000 trips, beside a plain select of the same rows; and the
// logbook alone over 1,000 to 20,000 detected trips, a share of them
// recorded twice; the Reports tab's three cards and the tax-pack grid over
// 10,000 trips and 50 rates, beside a plain SQL sum of the distances by
// classification over the document's 10,000 rows. The document is made once
// per run, outside the timings.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTime>

#include <memory>
#include <random>
#include <vector>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/values/accounts/account_money_style.h"
#include "mileage/model/logbook_view.h"
#include "mileage/model/mileage_report.h"
#include "reports/grid/report_grid.h"
#include "ui/mileage/mileage_tax_pack.h"
#include "mileage/storage/mileage_repository.h"

namespace {

using pv::mileage::Trip;

QString uidOf(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// Five drives a day from 2021 on, 10 to 60 minutes long, near one town;
// every `twiceEvery`-th drive is recorded a second time a little later.
std::vector<Trip> detectedTrips(int count, int twiceEvery) {
  std::mt19937 random(7);
  const QDateTime first(QDate(2021, 1, 4), QTime(7, 0), Qt::UTC);
  std::vector<Trip> trips;
  trips.reserve(static_cast<std::size_t>(count));
  for (int drive = 0; static_cast<int>(trips.size()) < count; ++drive) {
    Trip trip;
    trip.uid = uidOf(static_cast<int>(trips.size()) + 1);
    trip.startTime = first.addDays(drive / 5).addSecs((drive % 5) * 7200 + std::uniform_int_distribution<int>(0, 1800)(random));
    trip.endTime = trip.startTime.addSecs(std::uniform_int_distribution<int>(600, 3600)(random));
    trip.distanceMeters = pv::Decimal(std::uniform_int_distribution<int>(2000, 60000)(random));
    trip.autoDetected = true;
    trip.confidence = std::uniform_int_distribution<int>(50, 99)(random) / 100.0;
    trip.pointCount = std::uniform_int_distribution<int>(20, 400)(random);
    trip.startPoint = pv::mileage::GeoPoint{45.5 + std::uniform_real_distribution<double>(0, 0.1)(random), -73.6};
    trip.endPoint = pv::mileage::GeoPoint{45.5 + std::uniform_real_distribution<double>(0, 0.1)(random), -73.5};
    trips.push_back(trip);
    if (twiceEvery > 0 && drive % twiceEvery == 0 && static_cast<int>(trips.size()) < count) {
      Trip again = trip;
      again.uid = uidOf(static_cast<int>(trips.size()) + 1);
      again.startTime = trip.startTime.addSecs(60);
      again.confidence = trip.confidence - 0.1;
      trips.push_back(again);
    }
  }
  return trips;
}

class TripsDocument {
 public:
  TripsDocument() {
    path_ = QDir(folder_.path()).filePath(QStringLiteral("trips.pvdb"));
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(path_, false, services);
    std::vector<Trip> trips = detectedTrips(10'000, 10);
    db->transaction<void>([&](pv::TransactionContext& tx) {
        for (int n = 1; n <= 3; ++n) {
          pv::mileage::upsertVehicle(*db, tx, pv::mileage::Vehicle{.uid = uidOf(100'000 + n), .name = QStringLiteral("Car")});
        }
        pv::mileage::MileageRate rate;
        rate.uid = uidOf(200'000);
        rate.jurisdiction = QStringLiteral("US-IRS");
        rate.ratePerUnit = pv::Decimal::fromUnscaled(67, 2);
        rate.effectiveFrom = QDate(2021, 1, 1);
        pv::mileage::upsertMileageRate(*db, tx, rate);
        for (std::size_t i = 0; i < trips.size(); ++i) {
          trips[i].vehicleUid = uidOf(100'001 + static_cast<int>(i % 3));
          trips[i].mileageRateUid = rate.uid;
          pv::mileage::upsertTrip(*db, tx, trips[i]);
        }
      }).waitForFinished();
    first_ = trips.front();
    db->close().waitForFinished();
  }

  [[nodiscard]] const QString& path() const { return path_; }
  [[nodiscard]] const Trip& first() const { return first_; }
  [[nodiscard]] bool firstIsBusiness() const { return firstIsBusiness_; }
  void setFirstIsBusiness(bool business) { firstIsBusiness_ = business; }

 private:
  QTemporaryDir folder_;
  QString path_;
  Trip first_;
  bool firstIsBusiness_ = false;
};

TripsDocument& tripsDocument() { return pv::bench::lastingFixture<TripsDocument>(); }

// Subscribe, the first list and its logbook.
void BM_WatchTripsFirstListWithLogbook(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(tripsDocument().path(), false, services);
  std::size_t shown = 0;
  for (auto _ : state) {
    bool delivered = false;
    const pv::WatchSubscription subscription = pv::mileage::watchTrips(*db).subscribe(
        {[&](const std::vector<Trip>& trips) {
           shown = pv::mileage::buildLogbookView(trips).trips.size();
           delivered = true;
         },
         {},
         {}});
    pv::bench::turnUntil([&] { return delivered; });
  }
  state.counters["logbook"] = static_cast<double>(shown);
  db->close().waitForFinished();
}

// One trip reclassified and saved, then the list delivered again and its
// logbook made: the classification click.
void BM_WatchTripsAfterClassificationWithLogbook(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(tripsDocument().path(), false, services);
  int deliveries = 0;
  std::size_t shown = 0;
  const pv::WatchSubscription subscription = pv::mileage::watchTrips(*db).subscribe(
      {[&](const std::vector<Trip>& trips) {
         shown = pv::mileage::buildLogbookView(trips).trips.size();
         ++deliveries;
       },
       {},
       {}});
  pv::bench::turnUntil([&] { return deliveries == 1; });
  // The document keeps the last run's class: start from the other one.
  bool business = tripsDocument().firstIsBusiness();
  for (auto _ : state) {
    const int before = deliveries;
    business = !business;
    tripsDocument().setFirstIsBusiness(business);
    pv::mileage::upsertTrip(*db, tripsDocument().first().copyWith(business ? pv::mileage::TripClassification::business
                                                                           : pv::mileage::TripClassification::personal))
        .waitForFinished();
    pv::bench::turnUntil([&] { return deliveries > before; });
  }
  state.counters["logbook"] = static_cast<double>(shown);
  db->close().waitForFinished();
}

// The live rows read with a plain select, every column stepped over: what the
// watch's mapping and joins add to.
void BM_RawTripsSelect(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(tripsDocument().path(), false, services);
  qint64 rows = 0;
  for (auto _ : state) {
    rows = db->run<qint64>([](pv::Connection& connection) {
               pv::Statement select = connection.prepare(R"(SELECT * FROM "trips" WHERE "deleted_at" IS NULL)");
               qint64 count = 0;
               while (select.step()) {
                 const pv::ResultRow row = select.row();
                 for (int column = 0; column < row.columnCount(); ++column) {
                   benchmark::DoNotOptimize(row.text(column));
                 }
                 ++count;
               }
               return count;
             })
               .result();
  }
  state.counters["rows"] = static_cast<double>(rows);
  db->close().waitForFinished();
}

void BM_BuildLogbookView(benchmark::State& state) {
  const std::vector<Trip> trips = detectedTrips(static_cast<int>(state.range(0)), 10);
  std::size_t kept = 0;
  for (auto _ : state) {
    const pv::mileage::LogbookView view = pv::mileage::buildLogbookView(trips);
    kept = view.trips.size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
}

// The three cards (one valued by the chosen jurisdiction) and the tax pack
// of 10,000 trips, a third of each class, with 50 rates over 5 jurisdictions.
void BM_ReportCardsAndTaxPack(benchmark::State& state) {
  std::vector<Trip> trips = detectedTrips(10'000, 0);
  QHash<QString, QString> names;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    trips[i].classification = static_cast<pv::mileage::TripClassification>(i % 3);
    trips[i].vehicleUid = uidOf(100'001 + static_cast<int>(i % 3));
    trips[i].purpose = QStringLiteral("Client visit");
  }
  for (int n = 1; n <= 3; ++n) names.insert(uidOf(100'000 + n), QStringLiteral("Car"));
  std::vector<pv::mileage::MileageRate> rates;
  const QString jurisdictions[] = {QStringLiteral("CA"), QStringLiteral("DE"), QStringLiteral("UK"),
                                   QStringLiteral("US-IRS"), QStringLiteral("US-NY")};
  for (int n = 0; n < 50; ++n) {
    pv::mileage::MileageRate rate;
    rate.uid = uidOf(200'000 + n);
    rate.jurisdiction = jurisdictions[n % 5];
    rate.ratePerUnit = pv::Decimal::fromUnscaled(60 + n, 2);
    rate.effectiveFrom = QDate(2020, 1, 1).addMonths(n / 5 * 6);
    rates.push_back(rate);
  }
  const pv::MoneyStyle style{.symbol = QStringLiteral("$"), .decimalPlaces = 2, .code = QStringLiteral("USD")};
  const QString chosen = QStringLiteral("US-IRS");
  qsizetype written = 0;
  for (auto _ : state) {
    const pv::mileage::JurisdictionRates business(rates, chosen);
    const pv::mileage::JurisdictionRates none;
    for (const auto classification : {pv::mileage::TripClassification::unclassified,
                                      pv::mileage::TripClassification::business,
                                      pv::mileage::TripClassification::personal}) {
      benchmark::DoNotOptimize(pv::mileage::classificationTotals(
          trips, classification,
          classification == pv::mileage::TripClassification::business ? &business : &none));
    }
    written = pv::gridToCsv(pv::mileage::buildTaxPackGrid(chosen, rates, style, trips, names)).size();
  }
  state.counters["csvChars"] = static_cast<double>(written);
}

// The distances summed by classification in SQL over the same 10,000 rows.
void BM_RawDistanceSumByClassification(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(tripsDocument().path(), false, services);
  qint64 groups = 0;
  for (auto _ : state) {
    groups = db->run<qint64>([](pv::Connection& connection) {
               pv::Statement select = connection.prepare(
                   R"(SELECT "classification", sum("distance_meters") FROM "trips" )"
                   R"(WHERE "deleted_at" IS NULL GROUP BY "classification")");
               qint64 count = 0;
               while (select.step()) {
                 benchmark::DoNotOptimize(select.row().text(1));
                 ++count;
               }
               return count;
             })
               .result();
  }
  state.counters["groups"] = static_cast<double>(groups);
  db->close().waitForFinished();
}

BENCHMARK(BM_WatchTripsFirstListWithLogbook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WatchTripsAfterClassificationWithLogbook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawTripsSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportCardsAndTaxPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDistanceSumByClassification)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildLogbookView)->Arg(1'000)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
