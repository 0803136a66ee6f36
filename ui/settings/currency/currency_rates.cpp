#include "ui/settings/currency/currency_rates.h"

#include <algorithm>

#include "core/amount_parsing.h"
#include "core/date_format.h"
#include "core/money.h"
#include "core/rational.h"
#include "database/tables/exchange_rates_table.h"
#include "investments/currency_settings.h"
#include "ui/transactions/transfer_rates.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

CurrencyRates ratesForCurrency(std::span<const ExchangeRate> rows, qint64 baseId, qint64 currencyId,
                               const std::set<QString>& manualKeys) {
  CurrencyRates result;
  for (const ExchangeRate& row : rows) {
    if ((row.fromCurrencyId == currencyId && row.toCurrencyId == baseId) ||
        (row.fromCurrencyId == baseId && row.toCurrencyId == currencyId)) {
      result.rows.push_back(row);
    }
  }
  std::ranges::stable_sort(result.rows, [](const ExchangeRate& a, const ExchangeRate& b) { return a.date > b.date; });
  const auto typed = [&](const ExchangeRate& row) {
    return isTypedRate(manualKeys, row.fromCurrencyId, row.toCurrencyId, row.date);
  };
  auto chosen = std::ranges::find_if(result.rows, typed);
  if (chosen == result.rows.end()) {
    chosen = std::ranges::find_if(result.rows, [&](const ExchangeRate& row) { return row.fromCurrencyId == currencyId; });
  }
  if (chosen == result.rows.end()) chosen = result.rows.begin();
  if (chosen != result.rows.end()) result.inUse = *chosen;
  return result;
}

Decimal unitsOfBase(const ExchangeRate& row, qint64 currencyId) {
  if (row.fromCurrencyId == currencyId || row.rate.isZero()) return row.rate;
  return (Decimal(1) / row.rate).toDecimal(kRatePlaces);
}

std::optional<QString> flippedRateText(const QString& text, const NumberMarks& marks) {
  const std::optional<Decimal> value =
      parseAmount(text, marks, {.decimalPlaces = kRatePlaces, .expression = true});
  if (!value || value->signum() <= 0) return std::nullopt;
  return formatRate((Decimal(1) / *value).toDecimal(kRatePlaces), marks);
}

QString fxOutcomeMessage(const FxUpdateOutcome& outcome, const LoftdeskDateFormat& dates) {
  if (const auto* updated = std::get_if<FxUpdated>(&outcome)) {
    QString words = u"Updated %1 of %2 rate(s) as of %3."_s.arg(updated->updated).arg(updated->asked).arg(
        dates.shortDate(updated->date));
    if (updated->kept == 1) {
      words += u" Kept 1 rate you entered by hand."_s;
    } else if (updated->kept >= 2) {
      words += u" Kept %1 rates you entered by hand."_s.arg(updated->kept);
    }
    return words;
  }
  if (std::holds_alternative<FxFetchFailed>(outcome)) return fxRunFailedMessage();
  if (const auto* nothing = std::get_if<FxNothingToConvert>(&outcome)) {
    return u"Every account is in %1, so there is nothing to convert yet. Rates are fetched for the currencies "
           u"your accounts use."_s.arg(nothing->baseCode);
  }
  if (std::holds_alternative<FxOnlyCustom>(outcome)) {
    return u"Custom currencies have no download. Enter their rates by hand below."_s;
  }
  return u"Choose a base currency first."_s;
}

QString fxRunFailedMessage() { return u"Could not reach the exchange-rate service. Try again later."_s; }

QString lastUpdatedLine(std::span<const ExchangeRate> rows, const LoftdeskDateFormat& dates) {
  if (rows.empty()) return u"Never downloaded"_s;
  const auto newest = std::ranges::max_element(rows, {}, &ExchangeRate::date);
  return u"Last updated %1"_s.arg(dates.shortDate(newest->date));
}

QString customCodeText(const QString& typed) {
  QString code;
  for (const QChar c : typed) {
    if (code.size() == 5) break;
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) code += c.toUpper();
  }
  return code;
}

}  // namespace pv
