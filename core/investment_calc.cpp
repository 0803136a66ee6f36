#include "core/investment_calc.h"

#include <algorithm>
#include <vector>

#include "core/rational.h"

namespace pv {

bool bringsSharesIn(InvestmentTransactionType type) noexcept {
  using T = InvestmentTransactionType;
  switch (type) {
    case T::buy:
    case T::reinvest:
    case T::add:
    case T::reinvestShortTermCapitalGain:
    case T::reinvestLongTermCapitalGain:
      return true;
    default:
      return false;
  }
}

bool takesSharesOut(InvestmentTransactionType type) noexcept {
  return type == InvestmentTransactionType::sell || type == InvestmentTransactionType::remove;
}

namespace {

struct Lot {
  Decimal remaining;
  Decimal count;
  Decimal unitCost;
  std::optional<Decimal> paid;
};

}  // namespace

FifoHolding fifoHolding(std::span<const InvestmentEvent> events) {
  std::vector<const InvestmentEvent*> sorted;
  sorted.reserve(events.size());
  for (const auto& event : events) sorted.push_back(&event);
  std::stable_sort(sorted.begin(), sorted.end(), [](const InvestmentEvent* a, const InvestmentEvent* b) {
    if (a->date != b->date) return a->date < b->date;
    return bringsSharesIn(a->type) && !bringsSharesIn(b->type);
  });

  const Decimal zero;
  std::vector<Lot> lots;
  for (const InvestmentEvent* event : sorted) {
    if (event->count.isZero()) continue;
    if (takesSharesOut(event->type)) {
      Decimal wanted = event->count;
      for (Lot& lot : lots) {
        if (wanted <= zero) break;
        if (lot.remaining <= zero) continue;
        const Decimal taken = std::min(lot.remaining, wanted);
        lot.remaining -= taken;
        wanted -= taken;
      }
    } else if (bringsSharesIn(event->type)) {
      const Decimal unitCost =
          event->type == InvestmentTransactionType::add
              ? Decimal()
              : event->price + (event->commission / event->count).toDecimal(kLotCostPlaces);
      lots.push_back({event->count, event->count, unitCost, event->paid});
    }
  }

  FifoHolding holding;
  for (const Lot& lot : lots) {
    if (lot.remaining <= zero) continue;
    const Decimal held = lot.remaining * lot.unitCost;
    holding.shares += lot.remaining;
    holding.heldCost += held;
    holding.paidCost +=
        lot.paid ? (*lot.paid * lot.remaining / lot.count).toDecimal(kLotCostPlaces) : held;
  }
  return holding;
}

Decimal investmentCashEffect(const Decimal& commission, const Decimal& count, const Decimal& dividend,
                             const Decimal& price, InvestmentTransactionType type) {
  using T = InvestmentTransactionType;
  const Decimal gross = price * count;
  switch (type) {
    case T::buy:
      return -gross - commission;
    case T::sell:
      return gross - commission;
    case T::dividend:
    case T::shortTermCapitalGain:
    case T::longTermCapitalGain:
      return dividend - commission;
    case T::reinvest:
    case T::reinvestShortTermCapitalGain:
    case T::reinvestLongTermCapitalGain:
      return dividend - gross - commission;
    case T::add:
    case T::remove:
      break;
  }
  return Decimal();
}

}  // namespace pv
