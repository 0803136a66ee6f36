#include "ui/mileage/mileage_form_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/validation.h"
#include "ui/foundation/inputs/amount_messages.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

// The words of the first error of `field`, when there is one.
void keep(FormErrors& errors, const ValidationResult& result, const QString& field, const AppLocalizations* l10n) {
  for (const ValidationError& error : result.errors()) {
    if (error.field() != field) continue;
    errors.emplace(field, l10n != nullptr ? AmountValidationMessages::wordsFor(error, *l10n) : error.message());
    return;
  }
}

void checkText(FormErrors& errors, const QString& text, const QString& field, const QString& label, int max = 200) {
  keep(errors, Validate::text(text, field, label, TextRule{.max = max}), field, nullptr);
}

void checkCoordinate(FormErrors& errors, const QString& text, const QString& field, double limit,
                     const QString& message) {
  const std::optional<double> value = readPlainNumber(text);
  if (!value || *value < -limit || *value > limit) errors.emplace(field, message);
}

}  // namespace

FormErrors vehicleFormErrors(const VehicleFormInput& input, const NumberMarks& marks, const AppLocalizations& l10n) {
  FormErrors errors;
  checkText(errors, input.name, u"name"_s, u"Vehicle name"_s);
  if (!input.odometer.trimmed().isEmpty()) {
    keep(errors,
         Validate::amount(input.odometer, marks,
                          AmountRule{.allowNegative = false, .field = u"odometer"_s, .label = u"Odometer"_s,
                                     .required = false}),
         u"odometer"_s, &l10n);
  }
  return errors;
}

Vehicle vehicleToSave(const std::optional<Vehicle>& edited, const VehicleFormInput& input, const NumberMarks& marks,
                      const QString& newUid) {
  Vehicle vehicle;
  vehicle.uid = edited ? edited->uid : newUid;
  vehicle.name = input.name.trimmed();
  vehicle.plate = input.plate.trimmed();
  vehicle.odometerStart = input.odometer.trimmed().isEmpty() ? std::nullopt : parseAmount(input.odometer, marks);
  vehicle.active = edited ? edited->active : true;
  // Editing the default vehicle keeps it the default.
  vehicle.isDefault = edited ? edited->isDefault : false;
  vehicle.deletedAt = std::nullopt;
  return vehicle;
}

RateFormInput newRateInput(int year) {
  return RateFormInput{.jurisdiction = u"US"_s,
                       .year = QString::number(year),
                       .category = u"business"_s,
                       .rate = QString(),
                       .unit = DistanceUnit::miles,
                       .effectiveFrom = QDate(year, 1, 1)};
}

FormErrors rateFormErrors(const RateFormInput& input, const NumberMarks& marks, const AppLocalizations& l10n) {
  FormErrors errors;
  checkText(errors, input.jurisdiction, u"jurisdiction"_s, u"Jurisdiction"_s, 8);
  bool whole = false;
  const QString year = input.year.trimmed();
  const int value = year.toInt(&whole);
  // Digits only: toInt alone would take a sign.
  const bool digits = !year.isEmpty() && std::all_of(year.begin(), year.end(), [](QChar c) { return c.isDigit(); });
  if (!whole || !digits || value < 2000 || value > 2100) errors.emplace(u"year"_s, u"Enter a valid year"_s);
  checkText(errors, input.category, u"category"_s, u"Category"_s);
  keep(errors,
       Validate::amount(input.rate, marks,
                        AmountRule{.allowNegative = false, .allowZero = false, .field = u"rate"_s, .label = u"Rate"_s}),
       u"rate"_s, &l10n);
  return errors;
}

MileageRate rateToSave(const std::optional<MileageRate>& edited, const RateFormInput& input, const NumberMarks& marks,
                       const QString& newUid) {
  MileageRate rate = edited.value_or(MileageRate{});
  rate.uid = edited ? edited->uid : newUid;
  rate.jurisdiction = input.jurisdiction.trimmed();
  rate.category = input.category.trimmed();
  rate.year = input.year.trimmed().toLongLong();
  rate.ratePerUnit = parseAmount(input.rate, marks).value_or(Decimal());
  rate.unit = input.unit;
  rate.effectiveFrom = input.effectiveFrom;
  return rate;
}

std::vector<MileageRate> ratesToList(std::vector<MileageRate> rates) {
  std::erase_if(rates, [](const MileageRate& rate) { return rate.deletedAt.has_value(); });
  std::stable_sort(rates.begin(), rates.end(),
                   [](const MileageRate& a, const MileageRate& b) { return a.effectiveFrom > b.effectiveFrom; });
  return rates;
}

QString rateTitle(const MileageRate& rate) {
  return rate.jurisdiction + u' ' + rate.category + u' ' + QString::number(rate.year);
}

QString rateSubtitle(const MileageRate& rate, const NumberMarks& marks, const LoftdeskDateFormat& format) {
  return withDecimalMark(rate.ratePerUnit.toString(), marks) + u'/' +
         (rate.unit == DistanceUnit::kilometers ? u"km"_s : u"mi"_s) + u" — effective "_s +
         format.shortDate(rate.effectiveFrom);
}

QString ruleKindLabel(ClassificationRuleKind kind) {
  switch (kind) {
    case ClassificationRuleKind::matchPlace: return u"Near a place"_s;
    case ClassificationRuleKind::matchRoute: return u"A specific route"_s;
    case ClassificationRuleKind::commute: return u"Commute (excluded)"_s;
  }
  return {};
}

bool needsPointB(ClassificationRuleKind kind) { return kind != ClassificationRuleKind::matchPlace; }

QString shortestNumberText(double value) {
  std::array<char, 64> buffer{};
  const double magnitude = std::fabs(value);
  if (!std::isfinite(value)) return QString::number(value);
  if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
    if (!text.contains(u'.')) text += u".0"_s;
    return text;
  }
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  QString text = QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
  // "1e-07" to "1e-7": no padding in the exponent.
  const qsizetype e = text.indexOf(u'e');
  qsizetype digits = e + 2;
  while (digits < text.size() - 1 && text.at(digits) == u'0') text.remove(digits, 1);
  return text;
}

std::optional<double> readPlainNumber(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  if (bytes.isEmpty() || bytes.contains(',')) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
  if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

RuleFormInput ruleInputOf(const ClassificationRule& rule) {
  const auto coordinate = [](const std::optional<GeoPoint>& point, bool latitude) {
    return point ? shortestNumberText(latitude ? point->lat : point->lng) : QString();
  };
  return RuleFormInput{.label = rule.label,
                       .kind = rule.kind,
                       .classification = rule.classification,
                       .pointALat = coordinate(rule.pointA, true),
                       .pointALng = coordinate(rule.pointA, false),
                       .pointBLat = coordinate(rule.pointB, true),
                       .pointBLng = coordinate(rule.pointB, false),
                       .radius = shortestNumberText(rule.radiusMeters),
                       .active = rule.active};
}

FormErrors ruleFormErrors(const RuleFormInput& input) {
  FormErrors errors;
  checkText(errors, input.label, u"label"_s, u"Label"_s);
  const QString latitude = u"Enter a latitude (-90..90)"_s;
  const QString longitude = u"Enter a longitude (-180..180)"_s;
  checkCoordinate(errors, input.pointALat, u"pointALat"_s, 90, latitude);
  checkCoordinate(errors, input.pointALng, u"pointALng"_s, 180, longitude);
  if (needsPointB(input.kind)) {
    checkCoordinate(errors, input.pointBLat, u"pointBLat"_s, 90, latitude);
    checkCoordinate(errors, input.pointBLng, u"pointBLng"_s, 180, longitude);
  }
  const std::optional<double> radius = readPlainNumber(input.radius);
  if (!radius || *radius <= 0) errors.emplace(u"radius"_s, u"Enter a positive radius"_s);
  return errors;
}

ClassificationRule ruleToSave(const std::optional<ClassificationRule>& edited, const RuleFormInput& input,
                              const QString& newUid) {
  ClassificationRule rule = edited.value_or(ClassificationRule{});
  rule.uid = edited ? edited->uid : newUid;
  rule.kind = input.kind;
  rule.classification = input.classification;
  rule.pointA = GeoPoint{readPlainNumber(input.pointALat).value_or(0), readPlainNumber(input.pointALng).value_or(0)};
  rule.pointB = needsPointB(input.kind) ? std::optional<GeoPoint>(GeoPoint{readPlainNumber(input.pointBLat).value_or(0),
                                                                           readPlainNumber(input.pointBLng).value_or(0)})
                                        : std::nullopt;
  rule.radiusMeters = readPlainNumber(input.radius).value_or(150.0);
  rule.label = input.label.trimmed();
  rule.active = input.active;
  return rule;
}

std::vector<ClassificationRule> rulesByLabel(std::vector<ClassificationRule> rules) {
  std::stable_sort(rules.begin(), rules.end(), [](const ClassificationRule& a, const ClassificationRule& b) {
    return QString::compare(a.label, b.label, Qt::CaseSensitive) < 0;
  });
  return rules;
}

QString ruleTitle(const ClassificationRule& rule) {
  return rule.label.isEmpty() ? ruleKindLabel(rule.kind) : rule.label;
}

QString ruleSubtitle(const ClassificationRule& rule) {
  QString text = ruleKindLabel(rule.kind) + u" → "_s +
                 (rule.classification == TripClassification::business ? u"Business"_s : u"Personal"_s);
  if (!rule.active) text += u" — inactive"_s;
  return text;
}

}  // namespace pv::mileage
