#include "ui/mileage/mileage_reports_tab.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include "ui/foundation/tests/screenshots.h"
#include "ui/mileage/tests/mileage_fixture.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::dec;
using testsupport::spinUntil;
using testsupport::tripAt;
using testsupport::uidOf;
using testsupport::vehicleNamed;

class MileageReportsTabTest : public testsupport::MileageFixture {
 protected:
  MileageReportsTabTest() {
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2)");
  }
  MileageReportsTab* tab() {
    auto* made = show(new MileageReportsTab(container));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return made;
  }
  static int shownPage(const MileageReportsTab& tab) { return tab.findChild<QStackedWidget*>()->currentIndex(); }
  static QString cardLine(const MileageReportsTab& tab, const char* card, const char* line) {
    const auto* frame = tab.findChild<QWidget*>(u"reports-card-"_s + QString::fromLatin1(card));
    const auto* label = frame->findChild<QLabel*>(QString::fromLatin1(line));
    return label->isVisible() ? label->text() : QString();
  }
  void addRate(const char* uid, QDate from, const char* jurisdiction = "US-IRS") {
    add(MileageRate{.uid = uidOf(uid), .jurisdiction = QString::fromLatin1(jurisdiction), .year = from.year(),
                    .ratePerUnit = dec("0.67"), .effectiveFrom = from});
  }
  Trip trip(const char* uid, const QDateTime& start, TripClassification classification) {
    Trip made = tripAt(uid, start);
    made.classification = classification;
    add(made);
    return made;
  }
  void choosePeriod(MileageReportsTab& shown, PeriodType type) {
    auto* period = shown.findChild<QComboBox*>(u"reports-period"_s);
    const int index = period->findData(static_cast<int>(type));
    period->setCurrentIndex(index);
    emit period->activated(index);
  }
};

TEST_F(MileageReportsTabTest, RatesWithoutTripsShowTheEmptyState) {
  addRate("r", QDate(2020, 1, 1));
  MileageReportsTab* shown = tab();
  ASSERT_TRUE(spinUntil([&] { return shownPage(*shown) == 2; }));
  EXPECT_EQ(shown->findChild<QLabel*>(u"mileage-empty-title"_s)->text(), "Nothing to summarize yet");
  EXPECT_EQ(shown->findChild<QLabel*>(u"mileage-empty-message"_s)->text(), "Log a trip to see period totals here.");
  pv::testsupport::saveScreenshot(*window, u"mileage_reports_empty"_s);
}

TEST_F(MileageReportsTabTest, CardsTotalThePeriodByClassification) {
  addRate("r", QDate(2020, 1, 1));
  addRate("uk", QDate(2099, 1, 1), "UK");
  const QDateTime now = QDateTime::currentDateTime();
  trip("b1", now.addSecs(-60), TripClassification::business);
  trip("b0", QDateTime(QDate(2019, 6, 1), QTime(9, 0)), TripClassification::business);
  trip("p1", now.addSecs(-120), TripClassification::personal);
  MileageReportsTab* shown = tab();
  ASSERT_TRUE(spinUntil([&] { return shownPage(*shown) == 3; }));

  auto* period = shown->findChild<QComboBox*>(u"reports-period"_s);
  QStringList labels;
  for (int i = 0; i < period->count(); ++i) labels << period->itemText(i);
  EXPECT_EQ(labels, QStringList({"Today", "Current Week", "Previous Week", "Current Month", "Previous Month",
                                 "Last 30 Days", "Current Quarter", "Previous Quarter", "Current Year",
                                 "Previous Year", "Month To Date", "Quarter To Date", "Year To Date", "All To Date",
                                 "All Dates", "Last 12 Months", "Current Fiscal Year", "Previous Fiscal Year"}));
  EXPECT_EQ(period->currentText(), "Current Month");
  EXPECT_EQ(shown->findChild<QComboBox*>(u"reports-rate-for"_s)->currentText(), "UK") << "the first in order";
  ASSERT_TRUE(spinUntil([&] { return cardLine(*shown, "business", "reports-card-count") == "1 trip — 1 mi"; }));
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-deduction"), "");
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-unmatched"),
            "1 trip has no matching rate for UK and are excluded from the total.");

  auto* rateFor = shown->findChild<QComboBox*>(u"reports-rate-for"_s);
  rateFor->setCurrentIndex(1);
  emit rateFor->activated(1);
  ASSERT_TRUE(spinUntil([&] { return cardLine(*shown, "business", "reports-card-deduction") == "Deduction: $0.67"; }));
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-unmatched"), "");
  EXPECT_EQ(cardLine(*shown, "unclassified", "reports-card-count"), "0 trips — 0 mi");
  EXPECT_EQ(cardLine(*shown, "unclassified", "reports-card-unmatched"), "");
  EXPECT_EQ(cardLine(*shown, "personal", "reports-card-count"), "1 trip — 1 mi");
  EXPECT_EQ(cardLine(*shown, "personal", "reports-card-unmatched"),
            "1 trip has no matching rate for US-IRS and are excluded from the total.");
  pv::testsupport::saveScreenshot(*window, u"mileage_reports_cards"_s);

  // All dates: the old trip too, before any rate.
  choosePeriod(*shown, PeriodType::allDates);
  ASSERT_TRUE(spinUntil([&] { return cardLine(*shown, "business", "reports-card-count") == "2 trips — 2 mi"; }));
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-deduction"), "Deduction: $0.67");
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-unmatched"),
            "1 trip has no matching rate for US-IRS and are excluded from the total.");
}

TEST_F(MileageReportsTabTest, WithoutRatesThereIsNoJurisdictionNorDeduction) {
  trip("b1", QDateTime::currentDateTime().addSecs(-60), TripClassification::business);
  MileageReportsTab* shown = tab();
  ASSERT_TRUE(spinUntil([&] { return shownPage(*shown) == 3; }));
  const auto* noRates = shown->findChild<QLabel*>(u"reports-no-rates"_s);
  EXPECT_TRUE(noRates->isVisible());
  EXPECT_EQ(noRates->text(), "Add a rate in the Rates tab to see a deduction total.");
  EXPECT_FALSE(shown->findChild<QPushButton*>(u"reports-tax-pack"_s)->isVisible());
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-count"), "1 trip — 1 mi");
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-deduction"), "");
  EXPECT_EQ(cardLine(*shown, "business", "reports-card-unmatched"), "");
  pv::testsupport::saveScreenshot(*window, u"mileage_reports_no_jurisdiction"_s);
}

TEST_F(MileageReportsTabTest, TheTaxPackIsSavedWhereTheUserChose) {
  addRate("r", QDate(2020, 1, 1), "../US");
  add(vehicleNamed("v", "Van"));
  Trip business = tripAt("b1", QDateTime::currentDateTime().addSecs(-60));
  business.classification = TripClassification::business;
  business.vehicleUid = uidOf("v");
  business.purpose = u"@client"_s;
  add(business);
  trip("p1", QDateTime::currentDateTime().addSecs(-120), TripClassification::personal);
  MileageReportsTab* shown = tab();
  ASSERT_TRUE(spinUntil([&] { return cardLine(*shown, "business", "reports-card-deduction") == "Deduction: $0.67"; }));

  QTemporaryDir folder;
  const QString path = folder.filePath(u"pack.csv"_s);
  QString suggested;
  QString filter;
  std::optional<QString> answer = path;
  bool fail = false;
  shown->setSavePanel([&](const QString& name, const QString& types) -> std::optional<QString> {
    suggested = name;
    filter = types;
    if (fail) throw std::runtime_error("the disk is gone");
    return answer;
  });
  QTest::mouseClick(shown->findChild<QPushButton*>(u"reports-tax-pack"_s), Qt::LeftButton);
  EXPECT_EQ(suggested, "mileage-tax-pack-___US.csv");
  EXPECT_EQ(filter, "CSV (*.csv)");
  ASSERT_TRUE(spinUntil([&] { return barMessage() == u"Saved to "_s + path; }));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()),
            u"\"Date\",\"Vehicle\",\"Purpose\",\"Distance\",\"Deduction\"\n\""_s +
                business.startTime.toLocalTime().date().toString(u"yyyy-MM-dd"_s) +
                u"\",\"Van\",\"'@client\",\"1 mi\",\"$0.67\"\n\"\",\"\",\"\",\"\",\"Total: $0.67\"\n"_s);

  host->hideCurrent();
  ASSERT_TRUE(spinUntil([&] { return barMessage().isEmpty(); }));
  answer.reset();
  shown->exportTaxPack();
  EXPECT_EQ(barMessage(), "") << "a cancelled save says nothing";

  fail = true;
  shown->exportTaxPack();
  ASSERT_TRUE(spinUntil([&] { return barMessage() == "Export failed: the disk is gone"; }));
  pv::testsupport::saveScreenshot(*window, u"mileage_reports_export_failed"_s);
}

}  // namespace
}  // namespace pv::mileage
