#include "split/model/split_enums.h"

namespace pv {

QString nameOf(SplitMethod value) {
  switch (value) {
    case SplitMethod::equal: return QStringLiteral("equal");
    case SplitMethod::weights: return QStringLiteral("weights");
    case SplitMethod::percentage: return QStringLiteral("percentage");
    case SplitMethod::exact: return QStringLiteral("exact");
    case SplitMethod::items: return QStringLiteral("items");
  }
  return {};
}

QString nameOf(AdjustmentKind value) {
  switch (value) {
    case AdjustmentKind::tax: return QStringLiteral("tax");
    case AdjustmentKind::tip: return QStringLiteral("tip");
    case AdjustmentKind::fee: return QStringLiteral("fee");
    case AdjustmentKind::discount: return QStringLiteral("discount");
  }
  return {};
}

QString nameOf(AdjustmentAllocation value) {
  switch (value) {
    case AdjustmentAllocation::proportional: return QStringLiteral("proportional");
    case AdjustmentAllocation::equal: return QStringLiteral("equal");
    case AdjustmentAllocation::specificMembers: return QStringLiteral("specificMembers");
    case AdjustmentAllocation::payerAbsorbs: return QStringLiteral("payerAbsorbs");
  }
  return {};
}

QString toString(SplitMethod value) { return QStringLiteral("SplitMethod.") + nameOf(value); }
QString toString(AdjustmentKind value) { return QStringLiteral("AdjustmentKind.") + nameOf(value); }
QString toString(AdjustmentAllocation value) { return QStringLiteral("AdjustmentAllocation.") + nameOf(value); }

}  // namespace pv
