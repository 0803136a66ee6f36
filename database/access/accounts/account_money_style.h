// How an account's amounts are written: the digits and sign of its currency,
// in given number marks. The interface is what the data access needs of
// the currency services above it; CurrencyRowMoneyStyles reads the
// document's currency rows and stands in until they exist.
#pragma once

#include <QString>

#include "core/decimal.h"
#include "core/money.h"

namespace pv {

class AppDatabase;
class TransactionContext;

struct MoneyStyle {
  QString symbol{};
  int decimalPlaces = 2;
  NumberMarks marks{};

  // The amount with the currency's digits, sign and the marks.
  [[nodiscard]] QString format(const Decimal& amount) const;

  friend bool operator==(const MoneyStyle&, const MoneyStyle&) = default;
};

class AccountMoneyStyles {
 public:
  virtual ~AccountMoneyStyles() = default;
  // The style of the account's currency, or of the document's default
  // currency when the account has none. Runs on the document's worker.
  [[nodiscard]] virtual MoneyStyle accountMoneyStyleOf(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                       const NumberMarks& marks) const = 0;
};

// The account's currency row; else the one the setting
// "document.defaultCurrencyId" names, else the first currency; else "$"
// with two digits. A blank symbol shows the number alone.
class CurrencyRowMoneyStyles final : public AccountMoneyStyles {
 public:
  [[nodiscard]] MoneyStyle accountMoneyStyleOf(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                               const NumberMarks& marks) const override;
};

}  // namespace pv
