// How an expense's base amount is divided, and what its adjustments are and
// how each is divided. The value names are also the stored names.
#pragma once

#include <QString>

namespace pv {

enum class SplitMethod { equal, weights, percentage, exact, items };
enum class AdjustmentKind { tax, tip, fee, discount };
enum class AdjustmentAllocation { proportional, equal, specificMembers, payerAbsorbs };

[[nodiscard]] QString nameOf(SplitMethod value);
[[nodiscard]] QString nameOf(AdjustmentKind value);
[[nodiscard]] QString nameOf(AdjustmentAllocation value);

// The type name, "." and the value name: "SplitMethod.percentage".
[[nodiscard]] QString toString(SplitMethod value);
[[nodiscard]] QString toString(AdjustmentKind value);
[[nodiscard]] QString toString(AdjustmentAllocation value);

}  // namespace pv
