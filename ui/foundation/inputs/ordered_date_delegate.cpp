#include "ui/foundation/inputs/ordered_date_delegate.h"

namespace pv {

QString OrderedDateDelegate::compactDateHint() const {
  switch (format_.order()) {
    case DateOrder::dayFirst:
      return QStringLiteral("dd/mm/yyyy");
    case DateOrder::monthFirst:
      return QStringLiteral("mm/dd/yyyy");
    case DateOrder::yearFirst:
      return QStringLiteral("yyyy-mm-dd");
  }
  return QStringLiteral("mm/dd/yyyy");
}

}  // namespace pv
