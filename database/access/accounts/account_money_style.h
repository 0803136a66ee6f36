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
