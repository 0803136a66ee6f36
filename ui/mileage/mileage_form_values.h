// The vehicle, rate and rule screens' rules that need no widget: each form's
// checks and the value it stores, the order and texts of the list rows, and
// the plain number texts of a rule's coordinates and radius. Pure; any
// thread.
#pragma once

#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "core/date_format.h"
#include "core/money.h"
#include "mileage/model/mileage_values.h"

namespace pv {
class AppLocalizations;
}

namespace pv::mileage {

// A form's failed checks: field name to the message under that field.
using FormErrors = std::map<QString, QString>;

struct VehicleFormInput {
  QString name{};
  QString plate{};
  QString odometer{};
};
// "name" and "odometer".
[[nodiscard]] FormErrors vehicleFormErrors(const VehicleFormInput& input, const NumberMarks& marks,
                                           const AppLocalizations& l10n);
// The edited vehicle with the form's fields (its flags kept), or a new one
// of `newUid`. The input must have passed its checks.
[[nodiscard]] Vehicle vehicleToSave(const std::optional<Vehicle>& edited, const VehicleFormInput& input,
                                    const NumberMarks& marks, const QString& newUid);

struct RateFormInput {
  QString jurisdiction{};
  QString year{};
  QString category{};
  QString rate{};
  DistanceUnit unit = DistanceUnit::miles;
  QDate effectiveFrom{};
};
// What a new rate proposes in `year`.
[[nodiscard]] RateFormInput newRateInput(int year);
// "jurisdiction", "year", "category" and "rate".
[[nodiscard]] FormErrors rateFormErrors(const RateFormInput& input, const NumberMarks& marks,
                                        const AppLocalizations& l10n);
[[nodiscard]] MileageRate rateToSave(const std::optional<MileageRate>& edited, const RateFormInput& input,
                                     const NumberMarks& marks, const QString& newUid);
// The live rates, latest effective day first; rates of one day keep their
// order. Deleted rates are left out: the resolver never uses them.
[[nodiscard]] std::vector<MileageRate> ratesToList(std::vector<MileageRate> rates);
// "US business 2025".
[[nodiscard]] QString rateTitle(const MileageRate& rate);
// "0.7/mi — effective 01/01/2025".
[[nodiscard]] QString rateSubtitle(const MileageRate& rate, const NumberMarks& marks,
                                   const LoftdeskDateFormat& format);

// "Near a place", "A specific route", "Commute (excluded)".
[[nodiscard]] QString ruleKindLabel(ClassificationRuleKind kind);
// Route and commute rules have a point B; a place rule has one point.
[[nodiscard]] bool needsPointB(ClassificationRuleKind kind);

// The shortest text that reads back to `value`, with ".0" for a whole number
// and an exponent below 0.000001 ("1e-7"), whatever the locale.
[[nodiscard]] QString shortestNumberText(double value);
// The trimmed text as a number with "." as the only decimal mark and no
// grouping, whatever the locale; none for anything else.
[[nodiscard]] std::optional<double> readPlainNumber(const QString& text);

struct RuleFormInput {
  QString label{};
  ClassificationRuleKind kind = ClassificationRuleKind::matchPlace;
  TripClassification classification = TripClassification::business;
  QString pointALat{};
  QString pointALng{};
  QString pointBLat{};
  QString pointBLng{};
  QString radius = QStringLiteral("150.0");
  bool active = true;
};
// The fields a rule opens with.
[[nodiscard]] RuleFormInput ruleInputOf(const ClassificationRule& rule);
// "label", "pointALat", "pointALng", "pointBLat", "pointBLng" (only while the
// kind has a point B) and "radius".
[[nodiscard]] FormErrors ruleFormErrors(const RuleFormInput& input);
// A place rule stores no point B, whatever its fields still hold.
[[nodiscard]] ClassificationRule ruleToSave(const std::optional<ClassificationRule>& edited,
                                            const RuleFormInput& input, const QString& newUid);
// By label in character-code order (capitals first); rules of one label keep
// their order.
[[nodiscard]] std::vector<ClassificationRule> rulesByLabel(std::vector<ClassificationRule> rules);
// The label, or the kind's label for a rule without one.
[[nodiscard]] QString ruleTitle(const ClassificationRule& rule);
// "Near a place → Business", then " — inactive" for an inactive rule.
[[nodiscard]] QString ruleSubtitle(const ClassificationRule& rule);

}  // namespace pv::mileage
