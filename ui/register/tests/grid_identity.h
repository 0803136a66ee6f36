// The identity the grid's tests show their lines under: an account, dollars
// with two places, English.
#pragma once

#include "ui/register/grid/register_grid.h"

namespace pv::testsupport {

inline RegisterGridIdentity gridIdentity(qint64 account = 1) {
  RegisterGridIdentity id;
  id.accountId = account;
  id.moneyStyle = MoneyStyle{QStringLiteral("$"), 2, NumberMarks{}};
  id.localeName = QStringLiteral("en");
  return id;
}

}  // namespace pv::testsupport
