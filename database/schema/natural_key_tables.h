// The four tables whose rows carry natural-key uids: what each key is made
// of, in the order the rewrite visits them. Their markers are
// settingKeys::naturalKeyTableMarker(name). Pure; any thread.
#pragma once

#include <array>

namespace pv {

enum class KeyKind { price, budget, rate, reconciliation };

struct NaturalKeyTable {
  const char* name;
  KeyKind kind;
};

inline constexpr std::array<NaturalKeyTable, 4> kNaturalKeyTables{{
    {"investment_prices", KeyKind::price},
    {"budget_limit_history", KeyKind::budget},
    {"exchange_rates", KeyKind::rate},
    {"reconciliations", KeyKind::reconciliation},
}};

}  // namespace pv
