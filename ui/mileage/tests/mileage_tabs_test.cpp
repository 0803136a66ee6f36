#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <stdexcept>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/mileage/mileage_list_frame.h"
#include "ui/mileage/mileage_page.h"
#include "ui/mileage/rates_tab.h"
#include "ui/mileage/rules_tab.h"
#include "ui/mileage/tests/mileage_fixture.h"
#include "ui/mileage/vehicles_tab.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::dec;
using testsupport::onNextModal;
using testsupport::spinUntil;
using testsupport::uidOf;
using testsupport::vehicleNamed;

template <class T>
std::vector<T> valuesOf(StateContainer& container, const StreamProvider<std::vector<T>>& provider) {
  const AsyncValue<std::vector<T>> values = container.read(provider);
  return values.hasData() ? values.value() : std::vector<T>{};
}

MileageRate rateFrom(const char* uid, QDate from, DistanceUnit unit = DistanceUnit::miles) {
  MileageRate rate;
  rate.uid = uidOf(uid);
  rate.jurisdiction = u"US"_s;
  rate.year = from.year();
  rate.ratePerUnit = dec("0.67");
  rate.unit = unit;
  rate.effectiveFrom = from;
  return rate;
}

ClassificationRule ruleNamed(const char* uid, const char* label, bool active = true) {
  ClassificationRule rule;
  rule.uid = uidOf(uid);
  rule.label = QString::fromLatin1(label);
  rule.classification = TripClassification::business;
  rule.pointA = GeoPoint{51.5, -0.125};
  rule.active = active;
  return rule;
}

class MileageTabsTest : public testsupport::MileageFixture {
 protected:
  // The page on `tab`, shown.
  MileagePage* pageOn(int tab) {
    auto* made = show(new MileagePage(container));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(&made->tabs(), Qt::LeftButton, {}, made->tabs().tabRect(tab).center());
    return made;
  }
  static MileageListFrame::Page shownPage(const QWidget& root, const char* tab) {
    const auto* frame = root.findChild<QWidget*>(QString::fromLatin1(tab))->findChild<MileageListFrame*>();
    return frame->shown();
  }
  // The rows of a list, in order.
  static std::vector<QWidget*> rowsOf(const QWidget& root, const char* list) {
    std::vector<QWidget*> rows;
    const auto* column = root.findChild<QWidget*>(QString::fromLatin1(list) + u"-rows"_s);
    if (column == nullptr || column->layout() == nullptr) return rows;
    for (int i = 0; i < column->layout()->count(); ++i) {
      QWidget* widget = column->layout()->itemAt(i)->widget();
      if (auto* row = dynamic_cast<MileageListRow*>(widget)) rows.push_back(row);
    }
    return rows;
  }
  static QWidget* rowFor(const QWidget& root, const char* list, const char* prefix, const char* uid) {
    QWidget* found = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      for (QWidget* row : rowsOf(root, list)) {
        if (row->objectName() == QString::fromLatin1(prefix) + u"-row-"_s + uidOf(uid)) found = row;
      }
      return found != nullptr;
    }));
    return found;
  }
  static QString textOf(const QWidget& row, const QString& name) {
    const auto* label = row.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : u"(none)"_s;
  }
  // The form the add button opens on the page's tab.
  static QPointer<QDialog> openAdd(MileagePage& page) {
    QTest::mouseClick(&page.addButton(), Qt::LeftButton);
    QPointer<QDialog> form;
    EXPECT_TRUE(spinUntil([&] {
      form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      return form != nullptr && form->isVisible();
    }));
    return form;
  }
  static QPointer<QDialog> openByClick(QWidget& row) {
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(60, row.height() / 2));
    QPointer<QDialog> form;
    EXPECT_TRUE(spinUntil([&] {
      form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      return form != nullptr && form->isVisible();
    }));
    return form;
  }
  static void setField(QDialog& form, const QString& name, const QString& text) {
    auto* field = form.findChild<QLineEdit*>(name);
    ASSERT_NE(field, nullptr) << name.toStdString();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }
  static QString errorUnder(const QDialog& form, const QString& name) {
    const auto* line = form.findChild<QLabel*>(name + u"-error"_s);
    return line != nullptr && !line->isHidden() ? line->text() : QString();
  }
  static void press(QDialog& form, const char* button) {
    QTest::mouseClick(form.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  }
  // Each way of answering the delete question: only Delete deletes.
  // The live rows of `table` as stored now, after every write asked for.
  qint64 liveRows(const char* table) {
    return db->run<qint64>([sql = QStringLiteral("SELECT count(*) FROM %1 WHERE deleted_at IS NULL").arg(QString::fromLatin1(table))](
                               Connection& connection) {
                Statement statement = connection.prepare(sql);
                statement.step();
                return statement.row().integer(0);
              })
        .result();
  }
  void answersEachWay(const QWidget& root, const char* list, const char* prefix, const char* uid, const char* table) {
    const auto count = [&] { return liveRows(table); };
    const QString name = QString::fromLatin1(prefix);
    const struct {
      const char* way;
      std::function<void(QWidget&)> answer;
    } ways[] = {
        {"Cancel", [name](QWidget& box) { QTest::mouseClick(box.findChild<QPushButton*>(name + u"-delete-cancel"_s), Qt::LeftButton); }},
        {"Escape", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"Delete", [name](QWidget& box) { QTest::mouseClick(box.findChild<QPushButton*>(name + u"-delete-confirm"_s), Qt::LeftButton); }},
    };
    const qint64 before = count();
    for (const auto& way : ways) {
      SCOPED_TRACE(way.way);
      bool asked = false;
      onNextModal([&](QWidget& box) {
        EXPECT_EQ(box.objectName(), name + u"-delete-question"_s);
        asked = true;
        way.answer(box);
      });
      QTest::mouseClick(rowFor(root, list, prefix, uid)->findChild<QToolButton*>(name + u"-delete"_s), Qt::LeftButton);
      ASSERT_TRUE(spinUntil([&] { return asked && QApplication::activeModalWidget() == nullptr; }));
      if (std::string_view(way.way) == "Delete") {
        EXPECT_TRUE(spinUntil([&] { return count() == before - 1; }));
        EXPECT_TRUE(spinUntil([&] { return rowsOf(root, list).size() == static_cast<size_t>(before - 1); }));
      } else {
        // A delete would have been asked for by now: the count waits behind it.
        EXPECT_EQ(count(), before);
      }
    }
  }
  void refuseWrites(const char* table) {
    for (const char* op : {"UPDATE", "INSERT"}) {
      exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
               .arg(QString::fromLatin1(table), QString::fromLatin1(op))
               .toUtf8()
               .constData());
    }
  }
};

TEST_F(MileageTabsTest, TheDefaultStarFollowsTheOnlyOrTheFlaggedVehicle) {
  MileagePage* page = pageOn(1);
  ASSERT_TRUE(spinUntil([&] { return shownPage(*page, "mileage-tab-vehicles") == MileageListFrame::empty; }));
  EXPECT_EQ(page->addButton().text(), "Add vehicle");
  pv::testsupport::saveScreenshot(*window, u"mileage_vehicles_empty"_s);

  add(vehicleNamed("a", "Van"));
  QWidget* only = rowFor(*page, "vehicles", "vehicle", "a");
  ASSERT_NE(only, nullptr);
  auto* star = only->findChild<QToolButton*>(u"vehicle-default"_s);
  EXPECT_EQ(star->toolTip(), "Default vehicle") << "the only vehicle is the default";
  EXPECT_FALSE(star->isEnabled());
  EXPECT_EQ(textOf(*only, u"vehicle-subtitle"_s), "(none)") << "no plate, no subtitle";

  Vehicle car = vehicleNamed("b", "Car");
  car.plate = u"AB 123"_s;
  add(car);
  ASSERT_TRUE(spinUntil([&] { return rowsOf(*page, "vehicles").size() == 2; }));
  for (const char* uid : {"a", "b"}) {
    EXPECT_EQ(rowFor(*page, "vehicles", "vehicle", uid)->findChild<QToolButton*>(u"vehicle-default"_s)->toolTip(),
              "Set as default vehicle")
        << "two vehicles and no flag: no default";
  }
  EXPECT_EQ(textOf(*rowFor(*page, "vehicles", "vehicle", "b"), u"vehicle-subtitle"_s), "AB 123");
  EXPECT_EQ(page->findChildren<QWidget*>(u"vehicles-divider"_s).size(), 1U);

  for (const char* uid : {"b", "a"}) {
    SCOPED_TRACE(uid);
    QTest::mouseClick(rowFor(*page, "vehicles", "vehicle", uid)->findChild<QToolButton*>(u"vehicle-default"_s),
                      Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
      QWidget* row = rowFor(*page, "vehicles", "vehicle", uid);
      return row->findChild<QToolButton*>(u"vehicle-default"_s)->toolTip() == u"Default vehicle"_s;
    }));
    const char* other = uid[0] == 'a' ? "b" : "a";
    EXPECT_TRUE(rowFor(*page, "vehicles", "vehicle", other)->findChild<QToolButton*>(u"vehicle-default"_s)->isEnabled());
  }
  pv::testsupport::saveScreenshot(*window, u"mileage_vehicles_rows"_s);
  answersEachWay(*page, "vehicles", "vehicle", "b", "vehicles");
}

TEST_F(MileageTabsTest, TheVehicleFormChecksAddsAndEditsKeepingTheDefault) {
  MileagePage* page = pageOn(1);
  QPointer<QDialog> form = openAdd(*page);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "Add vehicle");
  EXPECT_EQ(form->findChild<QPushButton*>(u"vehicle-save"_s)->text(), "Add");
  EXPECT_TRUE(spinUntil([&] { return QApplication::focusWidget() == form->findChild<QLineEdit*>(u"vehicle-name"_s); }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  pv::testsupport::saveScreenshot(*form, u"mileage_vehicle_form_add"_s);
  setField(*form, u"vehicle-name"_s, u"   "_s);
  setField(*form, u"vehicle-odometer"_s, u"-5"_s);
  EXPECT_EQ(form->findChild<QLineEdit*>(u"vehicle-odometer"_s)->text(), "5") << "a minus cannot be typed";
  press(*form, "vehicle-save");
  EXPECT_EQ(errorUnder(*form, u"vehicle-name"_s), "Vehicle name is required.");
  EXPECT_EQ(errorUnder(*form, u"vehicle-odometer"_s), "");
  pv::testsupport::saveScreenshot(*form, u"mileage_vehicle_form_errors"_s);
  setField(*form, u"vehicle-name"_s, u" Van "_s);
  setField(*form, u"vehicle-plate"_s, u" XY 9 "_s);
  setField(*form, u"vehicle-odometer"_s, u"0"_s);
  press(*form, "vehicle-save");
  ASSERT_TRUE(spinUntil([&] { return form.isNull() || !form->isVisible(); }));
  std::vector<Vehicle> stored = valuesOf(container, vehiclesStreamProvider);
  ASSERT_TRUE(spinUntil([&] { return (stored = valuesOf(container, vehiclesStreamProvider)).size() == 1; }));
  EXPECT_EQ(stored[0].name, "Van");
  EXPECT_EQ(stored[0].plate, "XY 9");
  EXPECT_EQ(stored[0].odometerStart, dec("0"));
  EXPECT_EQ(stored[0].uid.size(), 32);

  add(vehicleNamed("b", "Car"));
  setDefaultVehicle(*db, stored[0].uid).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return rowsOf(*page, "vehicles").size() == 2; }));
  QWidget* row = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* candidate : rowsOf(*page, "vehicles")) {
      if (candidate->objectName().endsWith(stored[0].uid) &&
          candidate->findChild<QToolButton*>(u"vehicle-default"_s)->toolTip() == u"Default vehicle"_s) {
        row = candidate;
      }
    }
    return row != nullptr;
  }));
  form = openByClick(*row);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "Edit vehicle");
  EXPECT_EQ(form->findChild<QPushButton*>(u"vehicle-save"_s)->text(), "Save");
  EXPECT_EQ(form->findChild<QLineEdit*>(u"vehicle-odometer"_s)->text(), "0");
  pv::testsupport::saveScreenshot(*form, u"mileage_vehicle_form_edit"_s);
  setField(*form, u"vehicle-plate"_s, u"NEW 1"_s);
  press(*form, "vehicle-save");
  ASSERT_TRUE(spinUntil([&] { return form.isNull() || !form->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] {
    for (const Vehicle& vehicle : valuesOf(container, vehiclesStreamProvider)) {
      if (vehicle.plate == u"NEW 1"_s) return vehicle.isDefault && vehicle.uid == stored[0].uid;
    }
    return false;
  })) << "editing the default keeps it the default";
}

TEST_F(MileageTabsTest, FailedVehicleWritesAreSaidAndTheFormStaysUsable) {
  add(vehicleNamed("a", "Van"));
  add(vehicleNamed("b", "Car"));
  MileagePage* page = pageOn(1);
  ASSERT_NE(rowFor(*page, "vehicles", "vehicle", "b"), nullptr);
  refuseWrites("vehicles");
  QPointer<QDialog> form = openAdd(*page);
  ASSERT_FALSE(form.isNull());
  setField(*form, u"vehicle-name"_s, u"Truck"_s);
  press(*form, "vehicle-save");
  auto* failure = form->findChild<QLabel*>(u"vehicle-save-error"_s);
  ASSERT_TRUE(spinUntil([&] { return !failure->text().isEmpty(); }));
  EXPECT_EQ(failure->text(), "Something went wrong. Please try again.");
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->findChild<QPushButton*>(u"vehicle-save"_s)->isEnabled()) << "both actions back on";
  EXPECT_TRUE(form->findChild<QPushButton*>(u"vehicle-cancel"_s)->isEnabled());
  pv::testsupport::saveScreenshot(*form, u"mileage_vehicle_form_write_failed"_s);
  press(*form, "vehicle-cancel");
  ASSERT_TRUE(spinUntil([&] { return form.isNull() || !form->isVisible(); }));

  QTest::mouseClick(rowFor(*page, "vehicles", "vehicle", "b")->findChild<QToolButton*>(u"vehicle-default"_s),
                    Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !barMessage().isEmpty(); }));
  EXPECT_EQ(barMessage(), "Could not change the default vehicle: Something went wrong. Please try again.");
  host->hideCurrent();
  onNextModal([](QWidget& box) {
    QTest::mouseClick(box.findChild<QPushButton*>(u"vehicle-delete-confirm"_s), Qt::LeftButton);
  });
  QTest::mouseClick(rowFor(*page, "vehicles", "vehicle", "b")->findChild<QToolButton*>(u"vehicle-delete"_s),
                    Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return barMessage().startsWith(u"Could not delete this vehicle: "_s); }));
  EXPECT_EQ(valuesOf(container, vehiclesStreamProvider).size(), 2U);
}

TEST_F(MileageTabsTest, RatesAreListedLatestFirstAndTheFormChecksEachField) {
  MileagePage* page = pageOn(2);
  ASSERT_TRUE(spinUntil([&] { return shownPage(*page, "mileage-tab-rates") == MileageListFrame::empty; }));
  EXPECT_EQ(page->findChild<QWidget*>(u"rates-empty"_s)->findChild<QLabel*>(u"mileage-empty-title"_s)->text(),
            "No rates yet");
  pv::testsupport::saveScreenshot(*window, u"mileage_rates_empty"_s);
  add(rateFrom("g", QDate(2025, 1, 1)));
  // Behind the watches' back: the next writes bring it along.
  exec("UPDATE mileage_rates SET deleted_at = 1700000000 WHERE uid = 'g0000000000000000000000000000000'");
  add(rateFrom("j", QDate(2024, 1, 1)));
  add(rateFrom("k", QDate(2024, 7, 1), DistanceUnit::kilometers));
  ASSERT_TRUE(spinUntil([&] { return rowsOf(*page, "rates").size() == 2; })) << "the deleted rate is left out";
  const std::vector<QWidget*> rows = rowsOf(*page, "rates");
  EXPECT_EQ(rows[0]->objectName(), u"rate-row-"_s + uidOf("k"));
  EXPECT_EQ(textOf(*rows[0], u"rate-title"_s), "US business 2024");
  EXPECT_EQ(textOf(*rows[0], u"rate-subtitle"_s), "0.67/km — effective 07/01/2024");
  EXPECT_EQ(textOf(*rows[1], u"rate-subtitle"_s), "0.67/mi — effective 01/01/2024");
  pv::testsupport::saveScreenshot(*window, u"mileage_rates_rows"_s);

  QPointer<QDialog> form = openAdd(*page);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "Add rate");
  const QString year = QString::number(QDate::currentDate().year());
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rate-jurisdiction"_s)->text(), "US");
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rate-year"_s)->text(), year);
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rate-category"_s)->text(), "business");
  EXPECT_EQ(form->findChild<QComboBox*>(u"rate-unit"_s)->currentText(), "per mile");
  EXPECT_EQ(form->findChild<QPushButton*>(u"rate-effective-from"_s)->text(),
            u"Effective from: 01/01/"_s + year);
  pv::testsupport::saveScreenshot(*form, u"mileage_rate_form_add"_s);
  const struct {
    const char* year;
    const char* jurisdiction;
    const char* rate;
    const char* yearMessage;
    const char* jurisdictionMessage;
    const char* rateMessage;
  } attempts[] = {
      {"1999", "ABCDEFGHI", "0", "Enter a valid year", "Jurisdiction must be at most 8 characters.",
       "Rate must not be zero."},
      {"2101", "", "", "Enter a valid year", "Jurisdiction is required.", "Rate is required."},
  };
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(attempt.year);
    setField(*form, u"rate-year"_s, QString::fromLatin1(attempt.year));
    setField(*form, u"rate-jurisdiction"_s, QString::fromLatin1(attempt.jurisdiction));
    setField(*form, u"rate-amount"_s, QString::fromLatin1(attempt.rate));
    press(*form, "rate-save");
    EXPECT_EQ(errorUnder(*form, u"rate-year"_s), QString::fromLatin1(attempt.yearMessage));
    EXPECT_EQ(errorUnder(*form, u"rate-jurisdiction"_s), QString::fromLatin1(attempt.jurisdictionMessage));
    EXPECT_EQ(errorUnder(*form, u"rate-rate"_s), QString::fromLatin1(attempt.rateMessage));
    EXPECT_TRUE(form->isVisible());
  }
  pv::testsupport::saveScreenshot(*form, u"mileage_rate_form_errors"_s);
  setField(*form, u"rate-year"_s, u"2100"_s);
  setField(*form, u"rate-jurisdiction"_s, u"UK"_s);
  setField(*form, u"rate-amount"_s, u"0.45"_s);
  form->findChild<QComboBox*>(u"rate-unit"_s)->setCurrentIndex(1);
  press(*form, "rate-save");
  ASSERT_TRUE(spinUntil([&] { return form.isNull() || !form->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] { return rowsOf(*page, "rates").size() == 3; })) << "nothing was written before";
  const std::vector<QWidget*> after = rowsOf(*page, "rates");
  EXPECT_EQ(textOf(*after[0], u"rate-title"_s), u"UK business 2100"_s);
  EXPECT_EQ(textOf(*after[0], u"rate-subtitle"_s), u"0.45/km — effective 01/01/"_s + year);

  form = openByClick(*rowFor(*page, "rates", "rate", "k"));
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "Edit rate");
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rate-amount"_s)->text(), "0.67");
  EXPECT_EQ(form->findChild<QComboBox*>(u"rate-unit"_s)->currentText(), "per km");
  pv::testsupport::saveScreenshot(*form, u"mileage_rate_form_edit"_s);
  press(*form, "rate-cancel");
  ASSERT_TRUE(spinUntil([&] { return form.isNull() || !form->isVisible(); }));
}

TEST_F(MileageTabsTest, RulesAreListedByLabelAndTheFormShowsOneOrTwoPlaces) {
  MileagePage* page = pageOn(3);
  ASSERT_TRUE(spinUntil([&] { return shownPage(*page, "mileage-tab-rules") == MileageListFrame::empty; }));
  pv::testsupport::saveScreenshot(*window, u"mileage_rules_empty"_s);
  for (const ClassificationRule& rule : {ruleNamed("z", "Zoo"), ruleNamed("a", "apple", false), ruleNamed("o", "Office")}) {
    upsertClassificationRule(*db, rule).waitForFinished();
  }
  ClassificationRule unnamed = ruleNamed("u", "");
  unnamed.kind = ClassificationRuleKind::commute;
  unnamed.pointB = GeoPoint{52.0, 1e-7};
  upsertClassificationRule(*db, unnamed).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return rowsOf(*page, "rules").size() == 4; }));
  std::vector<QString> titles;
  for (QWidget* row : rowsOf(*page, "rules")) titles.push_back(textOf(*row, u"rule-title"_s));
  EXPECT_EQ(titles, (std::vector<QString>{u"Commute (excluded)"_s, u"Office"_s, u"Zoo"_s, u"apple"_s}))
      << "a synced rule without a label goes under its kind's label, first as the empty label";
  EXPECT_EQ(textOf(*rowFor(*page, "rules", "rule", "a"), u"rule-subtitle"_s), "Near a place → Business — inactive");
  pv::testsupport::saveScreenshot(*window, u"mileage_rules_rows"_s);

  QPointer<QDialog> form = openAdd(*page);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "Add rule");
  const auto pointBShown = [&] { return !form->findChild<QWidget*>(u"rule-point-b"_s)->isHidden(); };
  const auto heading = [&] { return form->findChild<QLabel*>(u"rule-point-a-heading"_s)->text(); };
  EXPECT_EQ(form->findChild<QComboBox*>(u"rule-kind"_s)->currentText(), "Near a place");
  EXPECT_EQ(form->findChild<QComboBox*>(u"rule-classification"_s)->currentText(), "Business");
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rule-radius"_s)->text(), "150.0");
  EXPECT_TRUE(form->findChild<QCheckBox*>(u"rule-active"_s)->isChecked());
  EXPECT_EQ(heading(), "Point (either trip end)");
  EXPECT_FALSE(pointBShown());
  pv::testsupport::saveScreenshot(*form, u"mileage_rule_form_add"_s);
  auto* kind = form->findChild<QComboBox*>(u"rule-kind"_s);
  kind->setCurrentIndex(1);
  EXPECT_EQ(heading(), "Point A");
  EXPECT_TRUE(pointBShown());
  kind->setCurrentIndex(0);
  EXPECT_FALSE(pointBShown());

  setField(*form, u"rule-label"_s, u"Depot"_s);
  setField(*form, u"rule-pointALat"_s, u"90.5"_s);
  setField(*form, u"rule-pointALng"_s, u"12,5"_s);
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rule-pointALng"_s)->text(), "12,5") << "a comma can be typed";
  setField(*form, u"rule-radius"_s, u"0"_s);
  press(*form, "rule-save");
  EXPECT_EQ(errorUnder(*form, u"rule-pointALat"_s), "Enter a latitude (-90..90)");
  EXPECT_EQ(errorUnder(*form, u"rule-pointALng"_s), "Enter a longitude (-180..180)");
  EXPECT_EQ(errorUnder(*form, u"rule-radius"_s), "Enter a positive radius");
  EXPECT_EQ(errorUnder(*form, u"rule-label"_s), "");
  pv::testsupport::saveScreenshot(*form, u"mileage_rule_form_errors"_s);
  kind->setCurrentIndex(2);
  setField(*form, u"rule-pointALat"_s, u"-90"_s);
  setField(*form, u"rule-pointALng"_s, u"180"_s);
  setField(*form, u"rule-radius"_s, u"0.5"_s);
  press(*form, "rule-save");
  EXPECT_EQ(errorUnder(*form, u"rule-pointBLat"_s), "Enter a latitude (-90..90)") << "point B checked while shown";
  EXPECT_EQ(valuesOf(container, classificationRulesStreamProvider).size(), 4U) << "nothing written";
  setField(*form, u"rule-pointBLat"_s, u"10"_s);
  setField(*form, u"rule-pointBLng"_s, u"20.25"_s);
  auto* active = form->findChild<QCheckBox*>(u"rule-active"_s);
  QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(8, active->height() / 2));
  EXPECT_FALSE(active->isChecked());
  press(*form, "rule-save");
  ASSERT_TRUE(spinUntil([&] { return form.isNull() || !form->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] { return valuesOf(container, classificationRulesStreamProvider).size() == 5; }));
  for (const ClassificationRule& rule : valuesOf(container, classificationRulesStreamProvider)) {
    if (rule.label != u"Depot"_s) continue;
    EXPECT_EQ(rule.kind, ClassificationRuleKind::commute);
    EXPECT_EQ(rule.pointA, (GeoPoint{-90, 180}));
    EXPECT_EQ(rule.pointB, (GeoPoint{10, 20.25}));
    EXPECT_EQ(rule.radiusMeters, 0.5);
    EXPECT_FALSE(rule.active);
  }

  form = openByClick(*rowFor(*page, "rules", "rule", "u"));
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "Edit rule");
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rule-pointBLng"_s)->text(), "1e-7");
  EXPECT_EQ(form->findChild<QLineEdit*>(u"rule-pointALng"_s)->text(), "-0.125");
  EXPECT_TRUE(pointBShown());
  pv::testsupport::saveScreenshot(*form, u"mileage_rule_form_edit"_s);
  press(*form, "rule-cancel");
  ASSERT_TRUE(spinUntil([&] { return form.isNull() || !form->isVisible(); }));
  answersEachWay(*page, "rules", "rule", "z", "classification_rules");
}

TEST_F(MileageTabsTest, AFailingRulesStreamSaysWhatFailed) {
  StateContainer failing({Override::of(
      classificationRulesStreamProvider,
      StreamProvider<std::vector<ClassificationRule>>(
          u"classificationRulesStreamProvider"_s,
          [](Ref& ref) -> std::optional<Watch<std::vector<ClassificationRule>>> {
            AppDatabase* const open = ref.watch(databaseProvider);
            if (open == nullptr) return std::nullopt;
            return open->watches().watch<std::vector<ClassificationRule>>(
                {u"classification_rules"_s},
                [](Connection&) -> std::vector<ClassificationRule> { throw std::runtime_error("disk on fire"); });
          }))});
  auto* tab = show(new RulesTab(failing));
  failing.controller(documentManagerProvider).setSession({db, u"mileage.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return tab->findChild<MileageListFrame*>()->shown() == MileageListFrame::failure; }));
  EXPECT_EQ(tab->findChild<QLabel*>(u"rules-error"_s)->text(), "Could not load rules:\ndisk on fire");
}

}  // namespace
}  // namespace pv::mileage
