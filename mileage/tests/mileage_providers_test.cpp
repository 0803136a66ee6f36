#include "app/state/state_container.h"
#include "mileage/state/mileage_providers.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QTime>

#include <stdexcept>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/engine/connection.h"
#include "mileage/storage/mileage_repository.h"

namespace pv::mileage {
namespace {

using testsupport::spinUntil;

Trip autoTrip(const char* uid, int startMinute, const char* meters) {
  Trip trip;
  trip.uid = QString::fromLatin1(uid).leftJustified(32, u'0');
  trip.startTime = QDateTime(QDate(2025, 3, 4), QTime(8, startMinute), Qt::UTC);
  trip.endTime = QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);
  trip.distanceMeters = *Decimal::parse(std::string_view(meters));
  trip.autoDetected = true;
  trip.confidence = 0.9 - startMinute / 100.0;
  return trip;
}

// The uids' first letters, "loading" or the error's text.
template <class Value>
QString shown(const AsyncValue<Value>& value) {
  if (value.isLoading()) return QStringLiteral("loading");
  if (const AsyncError* error = value.errorOrNull()) {
    try {
      std::rethrow_exception(error->error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  }
  const std::vector<Trip>* trips = nullptr;
  if constexpr (std::is_same_v<Value, LogbookView>) {
    trips = &value.value().trips;
  } else {
    trips = &value.value();
  }
  QStringList uids;
  for (const Trip& trip : *trips) uids << trip.uid.left(1);
  return uids.join(u',');
}

class MileageProviders : public ::testing::Test {
 protected:
  MileageProviders() { testsupport::ensureApplication(); }

  static void open(StateContainer& container, const std::shared_ptr<AppDatabase>& db, const char* name) {
    container.controller(documentManagerProvider).setSession({db, QString::fromLatin1(name)});
  }

  // The four lists as "trips | logbook | visible | reportable".
  static QString all(StateContainer& container) {
    return QStringList{shown(container.read(tripsStreamProvider)), shown(container.read(logbookViewProvider)),
                       shown(container.read(visibleTripsProvider)), shown(container.read(reportableTripsProvider))}
        .join(QStringLiteral(" | "));
  }

  testsupport::TestDocuments documents;
};

TEST_F(MileageProviders, TheLogbookFollowsTheTripsOfTheOpenDocument) {
  const std::shared_ptr<AppDatabase> first = documents.open("first.pvdb");
  const std::shared_ptr<AppDatabase> second = documents.open("second.pvdb");
  StateContainer container;
  StateSubscription keep = container.listen(reportableTripsProvider, [](const auto*, const auto&) {});
  EXPECT_EQ(all(container), "loading | loading | loading | loading") << "no document yet";

  open(container, first, "first.pvdb");
  EXPECT_TRUE(spinUntil([&] { return all(container) == " |  |  | "; })) << qPrintable(all(container))
                                                                        << ": no trips, an empty view";

  // Two records of one drive: both listed, one in the logbook.
  upsertTrip(*first, autoTrip("a", 0, "20000")).waitForFinished();
  upsertTrip(*first, autoTrip("b", 5, "21000")).waitForFinished();
  EXPECT_TRUE(spinUntil([&] { return all(container) == "a,b | a | a | a"; })) << qPrintable(all(container));

  upsertTrip(*second, autoTrip("c", 0, "5000")).waitForFinished();
  open(container, second, "second.pvdb");
  EXPECT_EQ(shown(container.read(visibleTripsProvider)), "loading") << "the first document's trips never show";
  EXPECT_TRUE(spinUntil([&] { return all(container) == "c | c | c | c"; })) << qPrintable(all(container));

  upsertTrip(*second, autoTrip("d", 30, "9000")).waitForFinished();
  EXPECT_TRUE(spinUntil([&] { return all(container) == "c,d | c,d | c,d | c,d"; })) << qPrintable(all(container));
}

TEST_F(MileageProviders, AFailedTripsStreamFailsEveryDerivedValue) {
  const std::shared_ptr<AppDatabase> db = documents.open("failing.pvdb");
  StateContainer container({Override::of(
      tripsStreamProvider,
      StreamProvider<std::vector<Trip>>(
          QStringLiteral("tripsStreamProvider"), [](Ref& ref) -> std::optional<Watch<std::vector<Trip>>> {
            AppDatabase* const open = ref.watch(databaseProvider);
            if (open == nullptr) return std::nullopt;
            return open->watches().watch<std::vector<Trip>>(
                {QStringLiteral("trips")}, [](Connection&) -> std::vector<Trip> { throw std::runtime_error("trips failed"); });
          }))});
  StateSubscription keep = container.listen(reportableTripsProvider, [](const auto*, const auto&) {});
  open(container, db, "failing.pvdb");
  EXPECT_TRUE(spinUntil([&] { return all(container) == "trips failed | trips failed | trips failed | trips failed"; }))
      << qPrintable(all(container));
}

}  // namespace
}  // namespace pv::mileage
