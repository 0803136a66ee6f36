// Shares held and their cost by first-in, first-out lots, and the cash effect
// of one investment transaction. Exact decimal arithmetic; pure functions,
// callable from any thread.
#pragma once

#include <QDate>
#include <optional>
#include <span>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

// Unit costs and a lot's share of its paid amount are cut to this many
// places when the quotient does not terminate.
inline constexpr int kLotCostPlaces = 10;

// buy, reinvest, add and both reinvested gains bring shares in.
[[nodiscard]] bool bringsSharesIn(InvestmentTransactionType type) noexcept;
// sell and remove take shares out.
[[nodiscard]] bool takesSharesOut(InvestmentTransactionType type) noexcept;

struct InvestmentEvent {
  QDate date;
  InvestmentTransactionType type = InvestmentTransactionType::buy;
  Decimal count;       // shares
  Decimal price;       // per share
  Decimal commission;
  // The total actually paid, for buys whose cash side the caller found.
  std::optional<Decimal> paid;
};

struct FifoHolding {
  Decimal shares;
  Decimal heldCost;  // Σ remaining × unit cost over open lots
  Decimal paidCost;  // the same, but a lot with a paid amount counts its share of it

  friend bool operator==(const FifoHolding&, const FifoHolding&) = default;
};

// Events are ordered by date, those bringing shares in first on a day, and
// otherwise kept in the given order. Shares taken beyond what the lots hold
// are dropped: no short position arises. Never fails.
[[nodiscard]] FifoHolding fifoHolding(std::span<const InvestmentEvent> events);

// What the transaction adds to (positive) or takes from (negative) its cash
// account; add and remove move no cash.
[[nodiscard]] Decimal investmentCashEffect(const Decimal& commission, const Decimal& count,
                                           const Decimal& dividend, const Decimal& price,
                                           InvestmentTransactionType type);

}  // namespace pv
