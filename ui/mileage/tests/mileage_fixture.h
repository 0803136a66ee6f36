// What the mileage screen tests share: a temporary document open in a state
// graph whose dates and numbers follow the United States, a window with a
// message area, trips and vehicles written through the repository, and a
// hand for the modal dialogs the screens open.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "mileage/state/mileage_providers.h"
#include "mileage/storage/mileage_repository.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"

namespace pv::mileage::testsupport {

using pv::testsupport::spinUntil;

// Acts on the next modal dialog once it is up (screens open them from their
// event loop, often inside a nested one).
inline void onNextModal(std::function<void(QWidget&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start();
}

inline QString uidOf(const char* prefix) { return QString::fromLatin1(prefix).leftJustified(32, u'0'); }

inline Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

// A manual trip of 1609.344 m (1 mile) starting at `start` (UTC) for 30 minutes.
inline Trip tripAt(const char* uid, const QDateTime& start) {
  Trip trip;
  trip.uid = uidOf(uid);
  trip.startTime = start;
  trip.endTime = start.addSecs(1800);
  trip.distanceMeters = dec("1609.344");
  return trip;
}

inline Vehicle vehicleNamed(const char* uid, const char* name, bool isDefault = false) {
  Vehicle vehicle;
  vehicle.uid = uidOf(uid);
  vehicle.name = QString::fromUtf8(name);
  vehicle.isDefault = isDefault;
  return vehicle;
}

class MileageFixture : public ::testing::Test {
 protected:
  MileageFixture()
      : container({Override::of(regionLocaleProvider, fixedRegionLocale(Locale{QStringLiteral("en"), QStringLiteral("US")})),
                   Override::of(numberRegionLocaleProvider,
                                fixedNumberRegionLocale(Locale{QStringLiteral("en"), QStringLiteral("US")}))}) {
    pv::testsupport::ensureApplication();
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("mileage.pvdb")});
  }
  ~MileageFixture() override {
    window.reset();
    QApplication::processEvents();
  }

  void add(const Trip& trip) { upsertTrip(*db, trip).waitForFinished(); }
  void add(const Vehicle& vehicle) { upsertVehicle(*db, vehicle).waitForFinished(); }
  void add(const MileageRate& rate) { upsertMileageRate(*db, rate).waitForFinished(); }
  void exec(const char* sql) {
    db->run<void>([sql = QString::fromUtf8(sql)](Connection& connection) { connection.execute(sql); })
        .waitForFinished();
  }
  // Every further write of a trip fails.
  void refuseTripWrites() {
    exec("CREATE TRIGGER refuse_trip_updates BEFORE UPDATE ON trips BEGIN SELECT RAISE(ABORT, 'refused'); END");
    exec("CREATE TRIGGER refuse_trip_inserts BEFORE INSERT ON trips BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // The live trips as the stream has them now; empty while loading.
  std::vector<Trip> storedTrips() {
    const AsyncValue<std::vector<Trip>> trips = container.read(tripsStreamProvider);
    return trips.hasData() ? trips.value() : std::vector<Trip>{};
  }
  // Waits until the stream's trips satisfy `done`.
  bool tripsReach(const std::function<bool(const std::vector<Trip>&)>& done) {
    return spinUntil([&] {
      const AsyncValue<std::vector<Trip>> trips = container.read(tripsStreamProvider);
      return trips.hasData() && done(trips.value());
    });
  }
  static std::optional<Trip> find(const std::vector<Trip>& trips, const QString& uid) {
    for (const Trip& trip : trips) {
      if (trip.uid == uid) return trip;
    }
    return std::nullopt;
  }

  // `widget` in the window, shown.
  template <class W>
  W* show(W* widget, int width = 820, int height = 640) {
    widget->setParent(window.get());
    layout->addWidget(widget);
    window->resize(width, height);
    window->show();
    return widget;
  }
  [[nodiscard]] QString barMessage() const {
    const SnackBar* bar = host->current();
    return bar != nullptr ? bar->content().message : QString();
  }

  pv::testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  pv::testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("mileage.pvdb");
  StateContainer container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QVBoxLayout* layout = new QVBoxLayout(window.get());
  SnackBarHost* host = new SnackBarHost(window.get(), std::make_shared<FakeClock>());
  // Keeps the trips stream read while no screen watches it.
  StateSubscription keepTrips = container.listen(tripsStreamProvider, [](const auto*, const auto&) {});
};

}  // namespace pv::mileage::testsupport
