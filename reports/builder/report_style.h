// The display settings the reports page hands to buildReport: the date
// order, the length of the theme's palette, the currency codes, the money
// styles and, for the account balances, the holdings values. No toolkit
// types. Any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>

#include "core/date_format.h"
#include "core/decimal.h"
#include "database/values/accounts/account_money_style.h"
#include "reports/months/transactions_list.h"

namespace pv {

// A money style, or none while the currencies load (the pending
// placeholder): every amount written with it is the empty text.
using ReportMoneyStyle = std::optional<MoneyStyle>;
inline constexpr std::nullopt_t kPendingMoneyStyle = std::nullopt;

struct ReportStyle {
  LoftdeskDateFormat dateFormat{};
  int paletteLength = 8;  // the theme's categorical palette; pie slices take positions in it
  std::map<qint64, QString> currencyCodes{};
  ReportMoneyStyle baseStyle = MoneyStyle{};
  std::map<qint64, ReportMoneyStyle> currencyStyles{};
  std::map<qint64, ReportMoneyStyle> accountStyles{};
  ReportMoneyStyle fallbackStyle = MoneyStyle{};  // a currency or account without an entry
  std::map<qint64, Decimal> holdingsValues{};     // per account, in its currency; the account kind only
  TransferLabel transferToLabel{};
  TransferLabel transferFromLabel{};
};

}  // namespace pv
