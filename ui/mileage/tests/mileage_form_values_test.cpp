#include "ui/mileage/mileage_form_values.h"

#include <gtest/gtest.h>

#include "app/text/app_localizations.h"
#include "ui/mileage/tests/mileage_fixture.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::dec;
using testsupport::uidOf;

const NumberMarks kPoint{};
const NumberMarks kComma{u","_s, u"."_s};

// The message of `field`, "" when it passed.
QString messageOf(const FormErrors& errors, const char* field) {
  const auto found = errors.find(QString::fromLatin1(field));
  return found != errors.end() ? found->second : QString();
}

TEST(MileageFormValues, TheVehicleFormsChecks) {
  const auto l10n = l10nOf(nullptr);
  const struct {
    const char* name;
    const char* odometer;
    NumberMarks marks;
    const char* nameMessage;
    const char* odometerMessage;
  } cases[] = {
      {"Van", "", kPoint, "", ""},
      {"  ", "", kPoint, "Vehicle name is required.", ""},
      {"Van", "  ", kPoint, "", ""},  // blank: no reading
      {"Van", "0", kPoint, "", ""},
      {"Van", "-5", kPoint, "", "Odometer must not be negative."},
      {"Van", "1.2.3", kPoint, "", "Odometer must be a valid number."},
      {"Van", "1.234", kComma, "", "1.234 can be read two ways. Type 1,234 or 1234."},
      {"Van", "12,5", kComma, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.odometer);
    const FormErrors errors = vehicleFormErrors({u""_s + c.name, {}, u""_s + c.odometer}, c.marks, *l10n);
    EXPECT_EQ(messageOf(errors, "name"), QString::fromUtf8(c.nameMessage));
    EXPECT_EQ(messageOf(errors, "odometer"), QString::fromUtf8(c.odometerMessage));
  }
  EXPECT_EQ(messageOf(vehicleFormErrors({QString(201, u'x'), {}, {}}, kPoint, *l10n), "name"),
            "Vehicle name must be at most 200 characters.");
  EXPECT_TRUE(vehicleFormErrors({QString(200, u'x'), {}, {}}, kPoint, *l10n).empty());
}

TEST(MileageFormValues, AVehicleKeepsItsFlagsAndStoresTrimmedFields) {
  Vehicle edited = testsupport::vehicleNamed("v", "Old", true);
  edited.active = false;
  const Vehicle saved = vehicleToSave(edited, {u" Van "_s, u" AB 12 "_s, u"12,5"_s}, kComma, u"ignored"_s);
  EXPECT_EQ(saved.uid, edited.uid);
  EXPECT_EQ(saved.name, "Van");
  EXPECT_EQ(saved.plate, "AB 12");
  EXPECT_EQ(saved.odometerStart, dec("12.5"));
  EXPECT_TRUE(saved.isDefault) << "editing the default keeps it the default";
  EXPECT_FALSE(saved.active);
  const Vehicle added = vehicleToSave(std::nullopt, {u"Car"_s, {}, {}}, kPoint, uidOf("n"));
  EXPECT_EQ(added.uid, uidOf("n"));
  EXPECT_EQ(added.odometerStart, std::nullopt);
  EXPECT_TRUE(added.active);
  EXPECT_FALSE(added.isDefault);
}

TEST(MileageFormValues, TheRateFormsChecks) {
  const auto l10n = l10nOf(nullptr);
  const RateFormInput fine{u"US"_s, u"2025"_s, u"business"_s, u"0.7"_s, DistanceUnit::miles, QDate(2025, 1, 1)};
  ASSERT_TRUE(rateFormErrors(fine, kPoint, *l10n).empty());
  const struct {
    const char* what;
    std::function<void(RateFormInput&)> change;
    const char* field;
    const char* message;
  } cases[] = {
      {"year 1999", [](RateFormInput& r) { r.year = u"1999"_s; }, "year", "Enter a valid year"},
      {"year 2101", [](RateFormInput& r) { r.year = u"2101"_s; }, "year", "Enter a valid year"},
      {"year 2000", [](RateFormInput& r) { r.year = u" 2000 "_s; }, "year", ""},
      {"year 2100", [](RateFormInput& r) { r.year = u"2100"_s; }, "year", ""},
      {"no year", [](RateFormInput& r) { r.year = QString(); }, "year", "Enter a valid year"},
      {"signed year", [](RateFormInput& r) { r.year = u"+2020"_s; }, "year", "Enter a valid year"},
      {"no jurisdiction", [](RateFormInput& r) { r.jurisdiction = u" "_s; }, "jurisdiction", "Jurisdiction is required."},
      {"eight characters", [](RateFormInput& r) { r.jurisdiction = u"ABCDEFGH"_s; }, "jurisdiction", ""},
      {"nine characters", [](RateFormInput& r) { r.jurisdiction = u"ABCDEFGHI"_s; }, "jurisdiction",
       "Jurisdiction must be at most 8 characters."},
      {"no category", [](RateFormInput& r) { r.category = QString(); }, "category", "Category is required."},
      {"no rate", [](RateFormInput& r) { r.rate = QString(); }, "rate", "Rate is required."},
      {"zero rate", [](RateFormInput& r) { r.rate = u"0"_s; }, "rate", "Rate must not be zero."},
      {"not a rate", [](RateFormInput& r) { r.rate = u"0.7.1"_s; }, "rate", "Rate must be a valid number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RateFormInput input = fine;
    c.change(input);
    const FormErrors errors = rateFormErrors(input, kPoint, *l10n);
    EXPECT_EQ(messageOf(errors, c.field), QString::fromUtf8(c.message));
    EXPECT_LE(errors.size(), 1U) << "only the changed field";
  }
}

TEST(MileageFormValues, RatesAreLiveAndLatestFirstWithTheirTexts) {
  const NumberMarks marks = kComma;
  const auto rate = [](const char* uid, QDate from, DistanceUnit unit = DistanceUnit::miles) {
    MileageRate made;
    made.uid = uidOf(uid);
    made.jurisdiction = u"US"_s;
    made.year = from.year();
    made.ratePerUnit = dec("0.70");
    made.unit = unit;
    made.effectiveFrom = from;
    return made;
  };
  MileageRate gone = rate("g", QDate(2025, 1, 1));
  gone.deletedAt = QDateTime(QDate(2025, 2, 1), QTime(0, 0), Qt::UTC);
  const std::vector<MileageRate> listed =
      ratesToList({rate("j", QDate(2024, 1, 1)), gone, rate("k", QDate(2024, 7, 1), DistanceUnit::kilometers)});
  ASSERT_EQ(listed.size(), 2U) << "the deleted rate is left out";
  EXPECT_EQ(listed[0].uid, uidOf("k"));
  EXPECT_EQ(listed[1].uid, uidOf("j"));
  EXPECT_EQ(rateTitle(listed[0]), "US business 2024");
  EXPECT_EQ(rateSubtitle(listed[0], marks, LoftdeskDateFormat(DateOrder::monthFirst)), "0,7/km — effective 07/01/2024");
  EXPECT_EQ(rateSubtitle(listed[1], kPoint, LoftdeskDateFormat(DateOrder::monthFirst)), "0.7/mi — effective 01/01/2024");

  const MileageRate saved =
      rateToSave(listed[0], {u" CA "_s, u" 2026 "_s, u" medical "_s, u"0,5"_s, DistanceUnit::miles, QDate(2026, 3, 1)},
                 kComma, u"ignored"_s);
  EXPECT_EQ(saved.uid, uidOf("k"));
  EXPECT_EQ(saved.jurisdiction, "CA");
  EXPECT_EQ(saved.category, "medical");
  EXPECT_EQ(saved.year, 2026);
  EXPECT_EQ(saved.ratePerUnit, dec("0.5"));
  EXPECT_EQ(saved.unit, DistanceUnit::miles);
  EXPECT_EQ(saved.effectiveFrom, QDate(2026, 3, 1));
  const RateFormInput proposed = newRateInput(2025);
  EXPECT_EQ(proposed.jurisdiction, "US");
  EXPECT_EQ(proposed.category, "business");
  EXPECT_EQ(proposed.year, "2025");
  EXPECT_EQ(proposed.unit, DistanceUnit::miles);
  EXPECT_EQ(proposed.effectiveFrom, QDate(2025, 1, 1));
}

TEST(MileageFormValues, RuleNumbersAreWrittenShortestAndReadWithAPointOnly) {
  const struct {
    double value;
    const char* text;
  } written[] = {{150.0, "150.0"}, {0.0, "0.0"}, {-90.0, "-90.0"}, {51.5074, "51.5074"}, {0.1, "0.1"},
                 {1e-7, "1e-7"}, {-2.5e-9, "-2.5e-9"}, {0.000001, "0.000001"}, {123456789.125, "123456789.125"}};
  for (const auto& w : written) {
    SCOPED_TRACE(w.text);
    EXPECT_EQ(shortestNumberText(w.value), QString::fromLatin1(w.text));
    EXPECT_EQ(readPlainNumber(shortestNumberText(w.value)), w.value) << "reads back to the same number";
  }
  EXPECT_EQ(readPlainNumber(u" 12.5 "_s), 12.5);
  EXPECT_EQ(readPlainNumber(u"-0.5"_s), -0.5);
  for (const char* refused : {"", " ", "12,5", "1,000.5", "-", "1.2.3", "abc", "inf", "nan", "+3", "12 5"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(readPlainNumber(QString::fromLatin1(refused)), std::nullopt);
  }
}

TEST(MileageFormValues, TheRuleFormsChecks) {
  const RuleFormInput place{.label = u"Office"_s, .pointALat = u"51.5"_s, .pointALng = u"-0.12"_s};
  ASSERT_TRUE(ruleFormErrors(place).empty());
  const struct {
    const char* what;
    std::function<void(RuleFormInput&)> change;
    const char* field;
    const char* message;
  } cases[] = {
      {"no label", [](RuleFormInput& r) { r.label = u"  "_s; }, "label", "Label is required."},
      {"latitude 90", [](RuleFormInput& r) { r.pointALat = u"90"_s; }, "pointALat", ""},
      {"latitude -90", [](RuleFormInput& r) { r.pointALat = u"-90"_s; }, "pointALat", ""},
      {"latitude 90.5", [](RuleFormInput& r) { r.pointALat = u"90.5"_s; }, "pointALat", "Enter a latitude (-90..90)"},
      {"no latitude", [](RuleFormInput& r) { r.pointALat = QString(); }, "pointALat", "Enter a latitude (-90..90)"},
      {"comma latitude", [](RuleFormInput& r) { r.pointALat = u"51,5"_s; }, "pointALat", "Enter a latitude (-90..90)"},
      {"longitude 180", [](RuleFormInput& r) { r.pointALng = u"180"_s; }, "pointALng", ""},
      {"longitude -180", [](RuleFormInput& r) { r.pointALng = u"-180"_s; }, "pointALng", ""},
      {"longitude 180.1", [](RuleFormInput& r) { r.pointALng = u"180.1"_s; }, "pointALng",
       "Enter a longitude (-180..180)"},
      {"radius 0", [](RuleFormInput& r) { r.radius = u"0"_s; }, "radius", "Enter a positive radius"},
      {"radius 0.5", [](RuleFormInput& r) { r.radius = u"0.5"_s; }, "radius", ""},
      {"comma radius", [](RuleFormInput& r) { r.radius = u"0,5"_s; }, "radius", "Enter a positive radius"},
      {"a place ignores point B", [](RuleFormInput& r) { r.pointBLat = u"bad"_s; }, "pointBLat", ""},
      {"a route checks point B", [](RuleFormInput& r) { r.kind = ClassificationRuleKind::matchRoute; }, "pointBLat",
       "Enter a latitude (-90..90)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuleFormInput input = place;
    c.change(input);
    EXPECT_EQ(messageOf(ruleFormErrors(input), c.field), QString::fromUtf8(c.message));
  }
  RuleFormInput commute = place;
  commute.kind = ClassificationRuleKind::commute;
  commute.pointBLat = u"52"_s;
  commute.pointBLng = u"1e-7"_s;
  EXPECT_TRUE(ruleFormErrors(commute).empty());
}

TEST(MileageFormValues, ARuleStoresItsPointsAndAPlaceDropsPointB) {
  RuleFormInput input{.label = u" Home to office "_s,
                      .kind = ClassificationRuleKind::matchRoute,
                      .classification = TripClassification::personal,
                      .pointALat = u"51.5"_s,
                      .pointALng = u"-0.125"_s,
                      .pointBLat = u"52.25"_s,
                      .pointBLng = u"1e-7"_s,
                      .radius = u"75.5"_s,
                      .active = false};
  const ClassificationRule route = ruleToSave(std::nullopt, input, uidOf("r"));
  EXPECT_EQ(route.uid, uidOf("r"));
  EXPECT_EQ(route.label, "Home to office");
  EXPECT_EQ(route.pointA, (GeoPoint{51.5, -0.125}));
  EXPECT_EQ(route.pointB, (GeoPoint{52.25, 1e-7}));
  EXPECT_EQ(route.radiusMeters, 75.5);
  EXPECT_EQ(route.classification, TripClassification::personal);
  EXPECT_FALSE(route.active);
  const RuleFormInput reopened = ruleInputOf(route);
  EXPECT_EQ(reopened.pointBLng, "1e-7");
  EXPECT_EQ(reopened.radius, "75.5");
  EXPECT_EQ(reopened.label, "Home to office");
  input.kind = ClassificationRuleKind::matchPlace;
  const ClassificationRule place = ruleToSave(route, input, u"ignored"_s);
  EXPECT_EQ(place.uid, uidOf("r"));
  EXPECT_EQ(place.pointB, std::nullopt) << "whatever the point B fields still hold";
  EXPECT_EQ(RuleFormInput{}.radius, "150.0");
}

TEST(MileageFormValues, RulesAreListedByLabelInCharacterCodeOrder) {
  const auto rule = [](const char* label, bool active = true, TripClassification c = TripClassification::business) {
    ClassificationRule made;
    made.uid = uidOf(label);
    made.label = QString::fromLatin1(label);
    made.active = active;
    made.classification = c;
    return made;
  };
  std::vector<QString> order;
  for (const ClassificationRule& listed : rulesByLabel({rule("Zoo"), rule("apple"), rule("Office")})) {
    order.push_back(listed.label);
  }
  EXPECT_EQ(order, (std::vector<QString>{u"Office"_s, u"Zoo"_s, u"apple"_s}));
  ClassificationRule unnamed = rule("", false, TripClassification::unclassified);
  unnamed.kind = ClassificationRuleKind::commute;
  EXPECT_EQ(ruleTitle(unnamed), "Commute (excluded)") << "a synced rule without a label";
  EXPECT_EQ(ruleSubtitle(unnamed), "Commute (excluded) → Personal — inactive");
  EXPECT_EQ(ruleSubtitle(rule("Office")), "Near a place → Business");
}

}  // namespace
}  // namespace pv::mileage
