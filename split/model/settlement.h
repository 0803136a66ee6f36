// A settle-up payment recorded between two people.
#pragma once

#include <QString>
#include <optional>

#include "core/decimal.h"
#include "split/model/split_moment.h"

namespace pv {

struct Settlement {
  QString uid;
  QString fromMemberId;
  QString toMemberId;
  QString currency;
  Decimal amount;
  std::optional<QString> note;
  std::optional<SplitMoment> deletedAt;

  friend bool operator==(const Settlement&, const Settlement&) = default;
};

}  // namespace pv
