#include "database/values/schedules/schedule_amounts.h"

namespace pv {

ScheduleWorkedOut ScheduleWorkedOut::notCalculable() {
  return {.fromFormula = true, .fault = AmountExpressionFault::notCalculable};
}

}  // namespace pv
