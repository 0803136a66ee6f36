#include "ui/transactions/transfer_rates.h"

#include <vector>

#include "app/text/app_localizations.h"
#include "core/rational.h"
#include "database/tables/currencies_table.h"
#include "database/tables/transactions_table.h"
#include "investments/document_currencies.h"
#include "investments/money_styles.h"

namespace pv {

namespace {

constexpr int kShownRatePlaces = 6;

}  // namespace

QString formatRate(const Decimal& rate, const NumberMarks& marks) {
  // toString writes no trailing zeros and no bare point.
  return withDecimalMark(rate.rounded(kShownRatePlaces).toString(), marks);
}

std::optional<qint64> transferCurrencyIdOf(const CurrencyStyleSource* source, qint64 accountId,
                                           std::optional<qint64> usdCurrencyId) {
  if (source == nullptr) return std::nullopt;
  const auto account = source->accountCurrencyIds.find(accountId);
  if (account == source->accountCurrencyIds.end()) return std::nullopt;
  return account->second.has_value() ? account->second : usdCurrencyId;
}

FxLookup tableRate(qint64 fromCurrencyId, qint64 toCurrencyId, std::span<const FxRate> rates,
                   std::optional<qint64> baseCurrencyId, std::span<const Currency> currencies) {
  const SameCurrencyIds same = sameCurrencyIdsOf(currencies);
  const std::vector<FxRate> canonical = canonicalRates(rates, same);
  std::optional<std::int64_t> base;
  if (baseCurrencyId.has_value()) base = sameCurrencyId(same, *baseCurrencyId);
  return findRateThroughBase(canonical, sameCurrencyId(same, fromCurrencyId), sameCurrencyId(same, toCurrencyId),
                             base);
}

std::optional<Decimal> convertedTransferAmount(const Decimal& amount, const FxLookup& lookup, int places) {
  if (lookup.source == FxRateSource::fallback || amount.signum() <= 0) return std::nullopt;
  // Both factors are positive here, so half away from zero is half up.
  return (amount * lookup.rate).rounded(places);
}

std::optional<Decimal> impliedRate(const Decimal& amount, const Decimal& received) {
  if (amount.signum() <= 0 || received.signum() <= 0) return std::nullopt;
  return (received / amount).toDecimal(kImpliedRatePlaces);
}

QString oneCurrencyTransferText(const Transaction* stored, const std::optional<Decimal>& amountRead,
                                qint64 sourceAccountId, std::optional<qint64> transferAccountId,
                                const QString& amountCopy, const NumberMarks& marks) {
  if (stored != nullptr && stored->transferAmount.has_value() && amountRead.has_value() &&
      stored->accountId == sourceAccountId && stored->transferAccountId == transferAccountId &&
      stored->amount.abs() == amountRead->abs()) {
    return amountEntryText(stored->transferAmount->abs(), marks);
  }
  return amountCopy;
}

std::optional<QString> refilledTransferText(const TransferRefillFacts& facts) {
  if (!facts.transfer) return std::nullopt;
  if (facts.oneCurrency) return facts.oneCurrencyText;
  // A figure the user typed stands.
  if (!facts.autoFilled && !facts.transferText.trimmed().isEmpty()) return std::nullopt;
  if (!facts.crossCurrency) {
    if (facts.autoFilled) return facts.amountCopy;
    return std::nullopt;
  }
  return facts.convertedText;
}

QString exchangeRateLineText(const RateLineFacts& facts, const AppLocalizations& catalogue) {
  if (facts.typed && facts.amount.has_value() && facts.received.has_value()) {
    if (const std::optional<Decimal> implied = impliedRate(*facts.amount, *facts.received)) {
      return catalogue.settingsRatesLine(facts.fromCode, formatRate(*implied, facts.marks), facts.toCode);
    }
  }
  if (facts.stored.source == FxRateSource::fallback) return QStringLiteral("No exchange rate is stored for this pair.");
  const QString line = catalogue.settingsRatesLine(facts.fromCode, formatRate(facts.stored.rate, facts.marks),
                                                   facts.toCode);
  if (facts.stored.source == FxRateSource::viaBase && facts.baseCode.has_value()) {
    return catalogue.registerExchangeRateViaBase(line, *facts.baseCode);
  }
  return line;
}

}  // namespace pv
