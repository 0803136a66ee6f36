// An amount at the right of the accounts list's headers, totals, footer and
// rows: one line, right-aligned, in the error colour below zero. UI thread
// only.
#pragma once

#include <QColor>
#include <QLabel>

#include "core/decimal.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

class StateContainer;

// The light theme's error colour of the current choice, worked out once per
// choice rather than per label.
[[nodiscard]] QColor accountsErrorColour(StateContainer& container);

class AccountAmountLabel final : public QLabel {
 public:
  AccountAmountLabel(StateContainer& container, const Decimal& amount, const MoneyStyle& style, bool bold,
                     bool compact, QWidget* parent = nullptr);

  [[nodiscard]] bool negative() const noexcept { return negative_; }

 private:
  bool negative_;
};

}  // namespace pv
