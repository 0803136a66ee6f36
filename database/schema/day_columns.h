// The calendar-day columns of the ledger tables, which the dates correction
// and the synchronisation's incoming days read and rewrite, and how a
// transaction got its date. Compiled-in constants; safe on any thread.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace pv {

struct DayColumn {
  const char* table;
  const char* column;
};

// Grouped by table, in this order.
inline constexpr std::array<DayColumn, 14> kDayColumns{{
    {"transactions", "date"},
    {"transaction_attachments", "capture_date"},
    {"scheduled_transactions", "anchor_date"},
    {"scheduled_transactions", "next_date"},
    {"scheduled_transactions", "end_date"},
    {"scheduled_transactions", "last_posted_date"},
    {"reconciliations", "date"},
    {"exchange_rates", "date"},
    {"investment_prices", "date"},
    {"investment_transactions", "date"},
    {"budget_limit_history", "month"},
    {"goals", "target_date"},
    {"balance_checkpoints", "as_of_date"},
    {"mileage_rates", "effective_from"},
}};

// The day columns of `table` in the order above; empty for any other table.
[[nodiscard]] std::span<const DayColumn> dayColumnsOf(std::string_view table) noexcept;

// How a transaction got its date.
enum class DaySource {
  alwaysShown,  // a live bank feed's: always this computer's day of the moment
  bankFile,     // imported from a bank file with its transaction id
  counted,      // every other row; only these are evidence of a writer's zone
};

}  // namespace pv
