// How an account's amounts are written: the symbol, digits and sign of its
// currency, in given number marks, or the pending style while the
// document's currencies load. The rules that make the styles are in
// database/access/money/money_styles.h.
#pragma once

#include <QString>

#include "core/decimal.h"
#include "core/money.h"

namespace pv {

struct MoneyStyle {
  enum class Kind { ready, pending };

  QString symbol{};
  int decimalPlaces = 2;
  NumberMarks marks{};
  QString code{};  // the currency's code as stored
  Kind kind = Kind::ready;

  // The style shown while the document's currencies load: empty code and
  // symbol, 2 places, "." and ","; it formats every amount as "".
  [[nodiscard]] static MoneyStyle pending();
  [[nodiscard]] bool isPending() const noexcept { return kind == Kind::pending; }

  // The amount with the currency's digits, sign and the marks; "" while
  // pending.
  [[nodiscard]] QString format(const Decimal& amount) const;
  // The symbol and one blank.
  [[nodiscard]] QString prefix() const { return symbol + QLatin1Char(' '); }
  // "MoneyStyle(USD, $, 2, 1,234.56)", or "MoneyStyle.pending".
  [[nodiscard]] QString toString() const;

  // The pending style equals no ready one, so its end is always a change.
  friend bool operator==(const MoneyStyle&, const MoneyStyle&) = default;
};

}  // namespace pv
