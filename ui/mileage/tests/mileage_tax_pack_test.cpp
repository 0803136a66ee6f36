#include "ui/mileage/mileage_tax_pack.h"

#include <gtest/gtest.h>

#include <QTime>

#include "database/testing/test_database.h"
#include "database/values/accounts/account_money_style.h"
#include "ui/mileage/tests/mileage_fixture.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::dec;
using testsupport::tripAt;
using testsupport::uidOf;

MoneyStyle dollars() { return MoneyStyle{.symbol = u"$"_s, .decimalPlaces = 2, .marks = NumberMarks{}, .code = u"USD"_s}; }

QDateTime local(int month, int day, int hour, int minute) {
  return QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::LocalTime);
}

TEST(MileageTaxPack, TheBusinessTripsOfThePeriodEarliestFirstWithTheirTotal) {
  const pv::testing::ScopedLocalZone zone("Pacific/Auckland");
  MileageRate jan{.uid = u"r1"_s, .jurisdiction = u"US-IRS"_s, .year = 2024, .ratePerUnit = dec("0.67"),
                  .effectiveFrom = QDate(2024, 1, 1)};
  MileageRate other = jan;
  other.uid = u"r2"_s;
  other.jurisdiction = u"CA"_s;
  other.ratePerUnit = dec("0.70");

  Trip late = tripAt("t1", local(3, 7, 23, 50));
  late.classification = TripClassification::business;
  late.vehicleUid = uidOf("v1");
  late.purpose = u"Client \"Acme\" visit"_s;
  late.distanceMeters = dec("5000");
  Trip early = tripAt("t2", local(3, 2, 8, 0));
  early.classification = TripClassification::business;
  early.vehicleUid = uidOf("v2");
  early.purpose = u"=HYPERLINK(\"x\")"_s;
  early.distanceMeters = dec("16093.44");
  Trip unknownVehicle = tripAt("t3", local(3, 9, 9, 0));
  unknownVehicle.classification = TripClassification::business;
  unknownVehicle.vehicleUid = uidOf("gone");
  unknownVehicle.purpose = u"-5 parking"_s;
  Trip personal = tripAt("t4", local(3, 8, 9, 0));
  personal.classification = TripClassification::personal;
  Trip unclassified = tripAt("t5", local(3, 8, 10, 0));
  const QHash<QString, QString> names = {{uidOf("v1"), u"Van"_s}, {uidOf("v2"), u"Old car (deleted)"_s}};
  const std::vector<Trip> trips = {late, personal, early, unclassified, unknownVehicle};

  EXPECT_EQ(gridToCsv(buildTaxPackGrid(u"US-IRS"_s, {jan, other}, dollars(), trips, names)),
            u"\"Date\",\"Vehicle\",\"Purpose\",\"Distance\",\"Deduction\"\n"
            "\"2024-03-02\",\"Old car (deleted)\",\"'=HYPERLINK(\"\"x\"\")\",\"10 mi\",\"$6.70\"\n"
            "\"2024-03-07\",\"Van\",\"Client \"\"Acme\"\" visit\",\"3.1 mi\",\"$2.08\"\n"
            "\"2024-03-09\",\"\",\"'-5 parking\",\"1 mi\",\"$0.67\"\n"
            "\"\",\"\",\"\",\"\",\"Total: $9.45\"\n"_s);

  // No rate of the jurisdiction: every trip is marked and the total is zero.
  const ReportGrid unmatched = buildTaxPackGrid(u"UK"_s, {jan, other}, dollars(), trips, names);
  ASSERT_EQ(unmatched.rows.size(), 3u);
  for (const QStringList& row : unmatched.rows) EXPECT_EQ(row.at(4), u"no matching rate"_s);
  EXPECT_EQ(unmatched.totals->at(4), u"Total: $0.00"_s);
  EXPECT_EQ(unmatched.numeric, (std::vector<bool>{false, false, false, true, true}));
  EXPECT_TRUE(unmatched.subtotalRows.empty());
}

TEST(MileageTaxPack, TheSuggestedNameCannotLeaveTheChosenFolder) {
  const struct {
    QString jurisdiction;
    QString name;
  } cases[] = {
      {u"US-IRS"_s, u"mileage-tax-pack-US-IRS.csv"_s},
      {u"../../etc/x"_s, u"mileage-tax-pack-___.._etc_x.csv"_s},
      {u"..\\a:b"_s, u"mileage-tax-pack-___a_b.csv"_s},
      {u".hidden\nline\t"_s, u"mileage-tax-pack-_hidden_line_.csv"_s},
      {QString(), u"mileage-tax-pack-.csv"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(taxPackFileName(c.jurisdiction), c.name) << c.jurisdiction.toStdString();
}

}  // namespace
}  // namespace pv::mileage
