// One position per investment from its trades and latest price: shares and
// cost by first-in-first-out lots over all of its trades, and per account
// the cash cost of the shares still held there. Exact decimals; pure
// functions, callable from any thread; nothing throws on ordinary data.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

struct Investment;
struct InvestmentPrice;
struct InvestmentTransaction;

struct HoldingRow {
  qint64 investmentId = 0;
  QString symbol;
  QString name;
  InvestmentType type = InvestmentType::other;
  Decimal shares;
  Decimal costBasis;  // of the shares still held, in the investment's price terms
  std::optional<Decimal> price;
  std::optional<Decimal> change;  // present exactly when price is
  bool hasTransactions = false;
  QString providerName;  // empty when the id names no provider
  std::optional<qint64> currencyId;
  // Accounts still holding shares, to the cash cost of those shares.
  std::map<qint64, Decimal> accountCosts;
  std::optional<QDate> priceDate;
  std::optional<qint64> accountId;  // of the first trade
  QString exchange;
  QString linkSite;

  // shares × price; the cost without a price.
  [[nodiscard]] Decimal totalValue() const;
  [[nodiscard]] Decimal gain() const { return totalValue() - costBasis; }
  // 0 when the cost is zero.
  [[nodiscard]] double gainPercent() const;
  // shares × change; zero without a price.
  [[nodiscard]] Decimal dayChangeValue() const;
  // change ÷ (price − change) × 100; 0 without a price or when that is zero.
  [[nodiscard]] double dayChangePercent() const;
  [[nodiscard]] bool isSoldOut() const { return hasTransactions && shares.isZero(); }

  friend bool operator==(const HoldingRow&, const HoldingRow&) = default;
};

// A quote provider id to its display name; empty for an id that names none.
using ProviderNameOf = std::function<QString(const QString& providerId)>;

// One row per investment in the order given. `transactions` are the live
// trades oldest first; `accountCurrencies` each account's effective
// currency; `cashAmounts` trade id to the absolute amount of its cash entry.
// An unknown trade type counts as a buy, an unknown investment type as other.
[[nodiscard]] std::vector<HoldingRow> computeHoldings(
    std::span<const Investment> investments, std::span<const InvestmentTransaction> transactions,
    const std::map<qint64, InvestmentPrice>& latestPrices,
    const std::map<qint64, std::optional<qint64>>& accountCurrencies, const std::map<qint64, Decimal>& cashAmounts,
    const ProviderNameOf& providerName = {});

}  // namespace pv
