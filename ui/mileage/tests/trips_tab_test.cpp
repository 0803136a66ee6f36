#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "ui/mileage/trips_tab.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <stdexcept>

#include "ui/foundation/tests/screenshots.h"
#include "ui/mileage/mileage_page.h"
#include "ui/mileage/tests/mileage_fixture.h"
#include "ui/mileage/trip_form_values.h"
#include "ui/mileage/trip_list_model.h"
#include "ui/mileage/trip_row.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::dec;
using testsupport::onNextModal;
using testsupport::spinUntil;
using testsupport::tripAt;
using testsupport::uidOf;
using testsupport::vehicleNamed;

const QDateTime kMorning(QDate(2025, 3, 4), QTime(8, 0), Qt::UTC);

// The list view of the tab, on the page or alone.
TripListView* listOf(const QWidget& root) { return root.findChild<TripListView*>(u"trips-list"_s); }

// The TripRow widgets that live now (TripRow has no meta object of its own).
int tripRowWidgets(const QWidget& root) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int count = 0;
  for (QWidget* widget : root.findChildren<QWidget*>()) count += dynamic_cast<TripRow*>(widget) != nullptr ? 1 : 0;
  return count;
}

// The rows' titles, in list order.
std::vector<QString> titlesOf(const QWidget& root) {
  std::vector<QString> titles;
  const TripListView* view = listOf(root);
  if (view == nullptr) return titles;
  for (int i = 0; i < view->model()->rowCount(); ++i) titles.push_back(view->model()->index(i, 0).data().toString());
  return titles;
}

QString textOf(const QWidget& row, const char* name) {
  const auto* label = row.findChild<QLabel*>(QString::fromLatin1(name));
  return label != nullptr ? label->text() : u"(none)"_s;
}

// The shown page of the tab's stack: 0 loading, 1 failed, 2 empty, 3 list.
int shownPage(const QWidget& root) {
  // On the page, the tab is named for its place there.
  const QWidget* tab = root.objectName() == u"trips-tab"_s ? &root : root.findChild<QWidget*>(u"mileage-tab-trips"_s);
  return tab != nullptr ? tab->findChild<QStackedWidget*>()->currentIndex() : -1;
}

// Whether some pixel of the widget, drawn, is close to `colour`.
bool drawnIn(QWidget& widget, const QColor& colour) {
  widget.adjustSize();
  const QImage image = widget.grab().toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
          std::abs(pixel.blue() - colour.blue()) < 40) {
        return true;
      }
    }
  }
  return false;
}

class TripsTabTest : public testsupport::MileageFixture {
 protected:
  MileagePage* page() {
    auto* made = show(new MileagePage(container));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return made;
  }
  // The row of the trip, opened in the list.
  TripRow* rowFor(const QWidget& root, const char* uid) {
    TripRow* found = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      TripListView* view = listOf(root);
      found = view != nullptr ? view->openRow(uidOf(uid)) : nullptr;
      return found != nullptr && found->objectName() == u"trip-row-"_s + uidOf(uid);
    }));
    return found;
  }
  // A press on the row's text, moved by `dx` and let go there.
  static void drag(TripRow& row, int dx) {
    const QPoint from(160, row.height() / 2);
    QTest::mousePress(&row, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(&row, from + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, from + QPoint(dx, 0));
  }
};

TEST_F(TripsTabTest, FiveTabsWithTheAddButtonOfTheSelectedOne) {
  MileagePage* shown = page();
  EXPECT_EQ(shown->findChild<QLabel*>(u"mileage-title"_s)->text(), "Mileage");
  ASSERT_EQ(shown->tabs().count(), 5);
  const char* labels[] = {"Trips", "Vehicles", "Rates", "Rules", "Reports"};
  const char* adds[] = {"Add trip", "Add vehicle", "Add rate", "Add rule", nullptr};
  EXPECT_EQ(shown->tabs().currentIndex(), 0);
  ASSERT_TRUE(spinUntil([&] { return shownPage(*shown) == 2; })) << "no trips: the empty state";
  const auto* tripsTab = shown->findChild<QWidget*>(u"mileage-tab-trips"_s);
  EXPECT_EQ(tripsTab->findChild<QLabel*>(u"mileage-empty-title"_s)->text(), "No trips yet");
  EXPECT_EQ(tripsTab->findChild<QLabel*>(u"mileage-empty-message"_s)->text(),
            "Add a trip manually, or track it from your phone.");
  pv::testsupport::saveScreenshot(*window, u"mileage_page_empty"_s);
  for (int i : {0, 1, 2, 3, 4, 2, 0}) {
    SCOPED_TRACE(labels[i]);
    QTest::mouseClick(&shown->tabs(), Qt::LeftButton, {}, shown->tabs().tabRect(i).center());
    EXPECT_EQ(shown->tabs().tabText(i), QString::fromLatin1(labels[i]));
    EXPECT_EQ(shown->addButton().isVisible(), adds[i] != nullptr);
    if (adds[i] != nullptr) {
      EXPECT_EQ(shown->addButton().text(), QString::fromLatin1(adds[i]));
      EXPECT_TRUE(shown->addButton().isEnabled());
    }
    const QString name = QString::fromLatin1(labels[i]).toLower();
    EXPECT_EQ(shown->findChild<QStackedWidget*>(u"mileage-pages"_s)->currentWidget()->objectName(),
              u"mileage-tab-"_s + name);
    if (i == 4) {
      // The tab reads its trips when first shown: the empty state comes once they are read.
      ASSERT_TRUE(spinUntil([&] {
        const auto* empty =
            shown->findChild<QWidget*>(u"mileage-tab-reports"_s)->findChild<QWidget*>(u"reports-empty"_s);
        return empty != nullptr && empty->isVisible();
      }));
      pv::testsupport::saveScreenshot(*window, u"mileage_page_tab_"_s + name);
    }
  }
  // The add button opens the empty trip form.
  bool answered = false;
  onNextModal([&answered](QWidget& form) {
    EXPECT_EQ(form.windowTitle(), "Add trip");
    QTest::mouseClick(form.findChild<QPushButton*>(u"trip-cancel"_s), Qt::LeftButton);
    answered = true;
  });
  QTest::mouseClick(&shown->addButton(), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(TripsTabTest, TripsNewestFirstWithTheirVehicleLabels) {
  Vehicle gone = vehicleNamed("g", "Old van");
  add(vehicleNamed("v", "Car"));
  add(gone);
  deleteVehicle(*db, gone.uid).waitForFinished();
  Trip first = tripAt("a", kMorning);
  first.vehicleUid = uidOf("v");
  Trip second = tripAt("b", kMorning.addDays(2));
  second.vehicleUid = uidOf("g");
  Trip third = tripAt("c", kMorning.addDays(1));
  third.vehicleUid = uidOf("x");  // no such vehicle
  Trip fourth = tripAt("d", kMorning.addDays(-1));
  for (const Trip& trip : {first, second, third, fourth}) add(trip);
  MileagePage* shown = page();
  ASSERT_TRUE(spinUntil([&] { return titlesOf(*shown).size() == 4; }));
  // The vehicle list may come after the trips.
  ASSERT_TRUE(spinUntil([&] { return titlesOf(*shown)[0].contains(u"Old van"_s); }));
  EXPECT_EQ(titlesOf(*shown), (std::vector<QString>{u"03/06/2025 — 1 mi — Old van (deleted)"_s, u"03/05/2025 — 1 mi"_s,
                                                    u"03/04/2025 — 1 mi — Car"_s, u"03/03/2025 — 1 mi"_s}));
  // The open row draws the same title as the model's.
  EXPECT_EQ(textOf(*rowFor(*shown, "c"), "trip-title"), "03/05/2025 — 1 mi");
  EXPECT_EQ(tripRowWidgets(*shown), 1) << "only the open row is a widget";
  pv::testsupport::saveScreenshot(*window, u"mileage_page_trips"_s);
}

TEST_F(TripsTabTest, ARowShowsItsKindBadgeAndPostedMark) {
  const NumberMarks marks{};
  const LoftdeskDateFormat format(DateOrder::monthFirst);
  const auto made = [&](const Trip& trip) {
    auto* row = new TripRow(trip, std::nullopt, marks, format, {}, window.get());
    layout->addWidget(row);
    return row;
  };
  Trip manual = tripAt("m", QDateTime(QDate(2025, 3, 4), QTime(12, 30)));
  manual.confidence = 0.1;
  TripRow* plain = made(manual);
  EXPECT_EQ(plain->findChild<QLabel*>(u"trip-kind"_s)->toolTip(), "Manual entry");
  EXPECT_EQ(textOf(*plain, "trip-confidence"), "(none)") << "a manual trip never shows a badge";
  EXPECT_EQ(textOf(*plain, "trip-purpose"), "No purpose noted");
  EXPECT_EQ(textOf(*plain, "trip-odometer"), "(none)");
  EXPECT_EQ(textOf(*plain, "trip-time"), "12:30 PM – 1:00 PM");

  const struct {
    double confidence;
    const char* badge;
  } bands[] = {{0.8, "High confidence"}, {0.5, "Medium confidence"}, {0.49, "Low confidence"}};
  for (const auto& band : bands) {
    Trip drive = manual;
    drive.autoDetected = true;
    drive.confidence = band.confidence;
    drive.purpose = u"Depot"_s;
    drive.odometerStart = dec("100");
    drive.odometerEnd = dec("112.5");
    TripRow* row = made(drive);
    EXPECT_EQ(row->findChild<QLabel*>(u"trip-kind"_s)->toolTip(), "Auto-tracked");
    EXPECT_EQ(textOf(*row, "trip-confidence"), QString::fromLatin1(band.badge));
    EXPECT_TRUE(drawnIn(*row->findChild<QLabel*>(u"trip-confidence"_s), confidenceColour(confidenceBand(band.confidence))));
    EXPECT_EQ(textOf(*row, "trip-purpose"), "Depot");
    EXPECT_EQ(textOf(*row, "trip-odometer"), "Odometer 100 → 112.5 (+12.5)");
  }

  using C = TripClassification;
  const struct {
    C classification;
    bool linked;
    bool mark;
    bool button;
  } posts[] = {{C::business, true, true, false}, {C::business, false, false, true}, {C::personal, true, false, false},
               {C::personal, false, false, false}, {C::unclassified, true, false, false}};
  for (const auto& post : posts) {
    Trip trip = manual;
    trip.classification = post.classification;
    if (post.linked) trip.linkedTransactionUid = uidOf("t");
    TripRow* row = made(trip);
    EXPECT_EQ(row->findChild<QLabel*>(u"trip-posted"_s) != nullptr, post.mark);
    if (post.mark) {
      EXPECT_EQ(row->findChild<QLabel*>(u"trip-posted"_s)->toolTip(), "Posted as an expense");
    }
    auto* postButton = row->findChild<QToolButton*>(u"trip-post"_s);
    EXPECT_EQ(postButton != nullptr, post.button);
    if (postButton != nullptr) {
      EXPECT_EQ(postButton->toolTip(), "Post as expense");
      EXPECT_EQ(postButton->accessibleName(), "Post as expense");
    }
    EXPECT_EQ(row->classification().currentText(), classificationLabel(post.classification));
    EXPECT_EQ(row->findChild<QToolButton*>(u"trip-delete"_s)->toolTip(), "Delete trip");
  }
  window->resize(820, 900);
  window->show();
  pv::testsupport::saveScreenshot(*window, u"trip_rows_of_each_kind"_s);
}

TEST_F(TripsTabTest, ChoosingOrSwipingClassifiesAndTheRowStays) {
  add(tripAt("a", kMorning));
  MileagePage* shown = page();
  TripRow* row = rowFor(*shown, "a");
  ASSERT_NE(row, nullptr);
  using C = TripClassification;
  const auto classified = [&](C c) {
    return tripsReach([&](const std::vector<Trip>& trips) { return trips.front().classification == c; });
  };

  row->classification().setCurrentIndex(2);
  emit row->classification().activated(2);
  ASSERT_TRUE(classified(C::personal));

  const struct {
    const char* name;
    int dx;
    C before;
    C after;
  } swipes[] = {
      {"towards the end: business", 140, C::personal, C::business},
      {"again: business again", 140, C::business, C::business},
      {"towards the start: personal", -140, C::business, C::personal},
      {"short of the distance: nothing", 60, C::personal, C::personal},
  };
  for (const auto& swipe : swipes) {
    SCOPED_TRACE(swipe.name);
    QPointer<TripRow> current = rowFor(*shown, "a");
    ASSERT_TRUE(spinUntil([&] { return current->classification().currentIndex() == static_cast<int>(swipe.before); }));
    drag(*current, swipe.dx);
    ASSERT_TRUE(classified(swipe.after));
    EXPECT_TRUE(spinUntil([&] {
      TripRow* now = rowFor(*shown, "a");
      return now != nullptr && now->swipeOffset() == 0 &&
             now->classification().currentIndex() == static_cast<int>(swipe.after);
    })) << "the row slides back and stays";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a drag opens nothing";
  }

  // While it moves, the uncovered side shows the outcome.
  TripRow* moving = rowFor(*shown, "a");
  const QPoint from(160, moving->height() / 2);
  QTest::mousePress(moving, Qt::LeftButton, {}, from);
  QTest::mouseMove(moving, from + QPoint(70, 0));
  QTest::mouseMove(moving, from + QPoint(120, 0));
  EXPECT_EQ(moving->swipeOffset(), 120);
  pv::testsupport::saveScreenshot(*moving, u"trip_row_swiping_business"_s);
  QTest::mouseMove(moving, from + QPoint(-120, 0));
  pv::testsupport::saveScreenshot(*moving, u"trip_row_swiping_personal"_s);
  QTest::mouseRelease(moving, Qt::LeftButton, {}, from + QPoint(-10, 0));
  EXPECT_EQ(moving->swipeOffset(), 0);
}

TEST_F(TripsTabTest, PostAsExpenseOpensThePostDialogForTheTrip) {
  Trip business = tripAt("b", kMorning);
  business.classification = TripClassification::business;
  add(business);
  MileagePage* shown = page();
  TripRow* row = rowFor(*shown, "b");
  ASSERT_NE(row, nullptr);
  bool opened = false;
  onNextModal([&opened](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Post trip as expense");
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"post-trip-cancel"_s), Qt::LeftButton);
    opened = true;
  });
  QTest::mouseClick(row->findChild<QToolButton*>(u"trip-post"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return opened && QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(TripsTabTest, AClickOpensTheTripAndDeletingAsksFirst) {
  add(tripAt("a", kMorning));
  MileagePage* shown = page();
  TripRow* row = rowFor(*shown, "a");
  ASSERT_NE(row, nullptr);
  bool opened = false;
  onNextModal([&opened](QWidget& form) {
    EXPECT_EQ(form.windowTitle(), "Edit trip");
    QTest::mouseClick(form.findChild<QPushButton*>(u"trip-cancel"_s), Qt::LeftButton);
    opened = true;
  });
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(160, row->height() / 2));
  ASSERT_TRUE(spinUntil([&] { return opened && QApplication::activeModalWidget() == nullptr; }));

  const struct {
    const char* name;
    std::function<void(QWidget&)> answer;
  } keeps[] = {
      {"Cancel", [](QWidget& box) { QTest::mouseClick(box.findChild<QPushButton*>(u"trip-delete-cancel"_s), Qt::LeftButton); }},
      {"Escape", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
  };
  for (const auto& keep : keeps) {
    SCOPED_TRACE(keep.name);
    bool asked = false;
    onNextModal([&keep, &asked](QWidget& box) {
      EXPECT_EQ(box.windowTitle(), "Delete trip?");
      EXPECT_EQ(static_cast<QMessageBox&>(box).text(), "This can't be undone.");
      keep.answer(box);
      asked = true;
    });
    QTest::mouseClick(rowFor(*shown, "a")->findChild<QToolButton*>(u"trip-delete"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return asked && QApplication::activeModalWidget() == nullptr; }));
    // A delete would have been asked for by now: the next write waits behind it.
    add(tripAt("z", kMorning));
    ASSERT_TRUE(tripsReach([](const std::vector<Trip>& trips) { return trips.size() == 2; }));
    deleteTrip(*db, uidOf("z")).waitForFinished();
    ASSERT_TRUE(tripsReach([](const std::vector<Trip>& trips) { return trips.size() == 1; }));
  }
  onNextModal([](QWidget& box) {
    QTest::mouseClick(box.findChild<QPushButton*>(u"trip-delete-confirm"_s), Qt::LeftButton);
  });
  QTest::mouseClick(rowFor(*shown, "a")->findChild<QToolButton*>(u"trip-delete"_s), Qt::LeftButton);
  ASSERT_TRUE(tripsReach([](const std::vector<Trip>& trips) { return trips.empty(); }));
  EXPECT_TRUE(spinUntil([&] { return shownPage(*shown) == 2; }));
}

TEST_F(TripsTabTest, FailedRowWritesShowAFailureBarAndTheListKeepsWhatIsStored) {
  add(tripAt("a", kMorning));
  MileagePage* shown = page();
  ASSERT_NE(rowFor(*shown, "a"), nullptr);
  refuseTripWrites();
  drag(*rowFor(*shown, "a"), 140);
  ASSERT_TRUE(spinUntil([&] { return !barMessage().isEmpty(); }));
  EXPECT_EQ(barMessage(), "Could not classify this trip: Something went wrong. Please try again.");
  EXPECT_TRUE(spinUntil([&] { return rowFor(*shown, "a")->swipeOffset() == 0; })) << "slides back after the failure";
  EXPECT_EQ(rowFor(*shown, "a")->classification().currentText(), "Unclassified");
  host->hideCurrent();
  onNextModal([](QWidget& box) {
    QTest::mouseClick(box.findChild<QPushButton*>(u"trip-delete-confirm"_s), Qt::LeftButton);
  });
  QTest::mouseClick(rowFor(*shown, "a")->findChild<QToolButton*>(u"trip-delete"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return barMessage().startsWith(u"Could not delete this trip: "_s); })) << barMessage().toStdString();
  EXPECT_EQ(storedTrips().size(), 1U);
}

TEST_F(TripsTabTest, ThousandsOfTripsAreRowsOfAModelWithOneOpenRow) {
  const auto uidAt = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); };
  db->transaction<void>([&](TransactionContext& tx) {
      for (int i = 0; i < 5000; ++i) {
        Trip trip = tripAt("a", kMorning.addSecs(-3600LL * i));
        trip.uid = uidAt(i);
        upsertTrip(*db, tx, trip);
      }
    }).waitForFinished();
  MileagePage* shown = page();
  ASSERT_TRUE(spinUntil([&] { return titlesOf(*shown).size() == 5000; }));
  TripListView* view = listOf(*shown);
  ASSERT_TRUE(spinUntil([&] { return view->isVisible(); }));
  EXPECT_LE(tripRowWidgets(*shown), 1) << "no widget per row";
  pv::testsupport::saveScreenshot(*window, u"mileage_trips_many"_s);

  // The pointer opens the row under it; the last row opens when asked.
  const QRect third = view->visualRect(view->model()->index(2, 0));
  // From elsewhere: a move to where the pointer already is moves nothing.
  QTest::mouseMove(view->viewport(), view->visualRect(view->model()->index(0, 0)).center());
  QTest::mouseMove(view->viewport(), third.center());
  ASSERT_TRUE(spinUntil([&] { return view->openedRow() != nullptr && view->openedRow()->objectName() == u"trip-row-"_s + uidAt(2); }));
  TripRow* last = view->openRow(uidAt(4999));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->findChild<QLabel*>(u"trip-title"_s)->text(),
            view->model()->index(4999, 0).data().toString());
  EXPECT_EQ(tripRowWidgets(*shown), 1);
}

TEST_F(TripsTabTest, AFailingTripsStreamSaysWhatFailed) {
  StateContainer failing({Override::of(
      tripsStreamProvider,
      StreamProvider<std::vector<Trip>>(
          u"tripsStreamProvider"_s, [](Ref& ref) -> std::optional<Watch<std::vector<Trip>>> {
            AppDatabase* const open = ref.watch(databaseProvider);
            if (open == nullptr) return std::nullopt;
            return open->watches().watch<std::vector<Trip>>(
                {u"trips"_s}, [](Connection&) -> std::vector<Trip> { throw std::runtime_error("disk on fire"); });
          }))});
  auto* tab = show(new TripsTab(failing));
  EXPECT_EQ(shownPage(*tab), 0) << "no document: still loading";
  failing.controller(documentManagerProvider).setSession({db, u"mileage.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return shownPage(*tab) == 1; }));
  EXPECT_EQ(tab->findChild<QLabel*>(u"trips-error"_s)->text(), "Could not load trips:\ndisk on fire");
  pv::testsupport::saveScreenshot(*window, u"mileage_trips_failed"_s);
}

}  // namespace
}  // namespace pv::mileage
