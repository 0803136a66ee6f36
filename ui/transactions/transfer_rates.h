// The rules of a transfer's received amount and its exchange-rate line:
// which currency each side counts in, the stored rate of a pair, the amount
// filled in from it, the rate two typed amounts imply, when the dialog
// refills the transfer amount and what the rate line says. Exact decimal
// arithmetic throughout; pure, callable from any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

#include "core/decimal.h"
#include "core/exchange.h"
#include "core/money.h"

namespace pv {

class AppLocalizations;
struct Currency;
struct CurrencyStyleSource;
struct Transaction;

// Implied rates that do not end are cut to this many places.
inline constexpr int kImpliedRatePlaces = 10;

// A rate for people: rounded half up to 6 places, trailing zeros and a bare
// point dropped, the marks' decimal mark, no grouping.
[[nodiscard]] QString formatRate(const Decimal& rate, const NumberMarks& marks);

// The currency an account's amounts count in for a rate lookup: none for an
// account the source does not know (or no source yet); the account's own
// currency; else `usdCurrencyId` (the document's lowest-id "USD" row).
[[nodiscard]] std::optional<qint64> transferCurrencyIdOf(const CurrencyStyleSource* source, qint64 accountId,
                                                         std::optional<qint64> usdCurrencyId);

// The stored rate of a pair: the currencies of one code folded onto their
// lowest id, the rates made canonical, then findRateThroughBase with the
// base (when given). `rates` are the latest stored ones.
[[nodiscard]] FxLookup tableRate(qint64 fromCurrencyId, qint64 toCurrencyId, std::span<const FxRate> rates,
                                 std::optional<qint64> baseCurrencyId, std::span<const Currency> currencies);

// amount × rate, rounded half up to `places`; none when the lookup found no
// rate (nothing is converted at 1) or the amount is not above zero.
[[nodiscard]] std::optional<Decimal> convertedTransferAmount(const Decimal& amount, const FxLookup& lookup,
                                                             int places);

// received ÷ amount: exact where the quotient ends, else cut to
// kImpliedRatePlaces; none unless both are above zero.
[[nodiscard]] std::optional<Decimal> impliedRate(const Decimal& amount, const Decimal& received);

// What a one-currency transfer shows as received: the stored transfer
// amount while the stored row is unchanged in account, destination and
// amount (`amountRead` is the amount field read at the source places), else
// `amountCopy` (the amount as typed or worked out).
[[nodiscard]] QString oneCurrencyTransferText(const Transaction* stored, const std::optional<Decimal>& amountRead,
                                              qint64 sourceAccountId, std::optional<qint64> transferAccountId,
                                              const QString& amountCopy, const NumberMarks& marks);

// What a refill of the transfer amount sees.
struct TransferRefillFacts {
  bool transfer = false;       // the type is Transfer
  bool oneCurrency = false;    // a destination in the same currency, styles ready
  bool crossCurrency = false;  // a destination in another currency
  bool autoFilled = false;     // the transfer amount was written by the dialog
  QString transferText{};      // the transfer amount as it stands
  QString oneCurrencyText{};   // oneCurrencyTransferText
  QString amountCopy{};        // the amount as typed or worked out
  // Cross-currency: the converted amount in entry form, empty when it
  // cannot be worked out.
  QString convertedText{};
};

// The transfer amount's new text, or none when it stays. Whenever there is
// a text, the amount counts as written by the dialog from then on.
[[nodiscard]] std::optional<QString> refilledTransferText(const TransferRefillFacts& facts);

// What the exchange-rate line of a cross-currency transfer is drawn from.
struct RateLineFacts {
  QString fromCode{};
  QString toCode{};
  bool typed = false;               // the transfer amount was typed and is not blank
  std::optional<Decimal> amount{};  // the amount, read at the source places
  std::optional<Decimal> received{};  // the transfer amount, read at the destination places
  FxLookup stored{};                // tableRate of the pair
  std::optional<QString> baseCode{};  // the base currency's code, when it is a known row
  NumberMarks marks{};
};

// "1 EUR = 1.1 USD", the rate the typed amounts imply or else the stored
// one; ", worked out through …" for a stored rate through the base; the
// no-rate sentence when nothing is stored.
[[nodiscard]] QString exchangeRateLineText(const RateLineFacts& facts, const AppLocalizations& catalogue);

}  // namespace pv
