// One debt the balance engine finds: `from` owes `to` the positive amount.
#pragma once

#include <QString>

#include "core/decimal.h"

namespace pv {

struct Transfer {
  QString from;
  QString to;
  Decimal amount;

  // "a→b:12.5".
  [[nodiscard]] QString toString() const;

  friend bool operator==(const Transfer&, const Transfer&) = default;
};

}  // namespace pv
