#include "mileage/model/mileage_values.h"

namespace pv::mileage {

namespace {

template <class Enum>
std::optional<Enum> enumAt(qint64 index, Enum last) {
  if (index < 0 || index > static_cast<qint64>(last)) return std::nullopt;
  return static_cast<Enum>(index);
}

}  // namespace

QString classificationLabel(TripClassification classification) {
  switch (classification) {
    case TripClassification::business:
      return QStringLiteral("Business");
    case TripClassification::personal:
      return QStringLiteral("Personal");
    case TripClassification::unclassified:
      break;
  }
  return QStringLiteral("Unclassified");
}

std::optional<TripClassification> tripClassificationAt(qint64 index) {
  return enumAt(index, TripClassification::personal);
}

std::optional<DistanceUnit> distanceUnitAt(qint64 index) { return enumAt(index, DistanceUnit::kilometers); }

std::optional<ClassificationRuleKind> classificationRuleKindAt(qint64 index) {
  return enumAt(index, ClassificationRuleKind::commute);
}

std::chrono::milliseconds Trip::duration() const {
  if (!startTime.isValid() || !endTime.isValid()) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(endTime.toMSecsSinceEpoch() - startTime.toMSecsSinceEpoch());
}

Trip Trip::copyWith(TripClassification newClassification) const {
  Trip changed = *this;
  changed.classification = newClassification;
  return changed;
}

}  // namespace pv::mileage
