// The comment of the transaction that books an investment event's cash.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class Decimal;
enum class InvestmentTransactionType;

// "Buy 10 AAPL", "Dividend — AAPL", …; "investment" stands in for an empty
// symbol. Absent for the kinds that never move cash (add, remove).
[[nodiscard]] std::optional<QString> cashLegComment(InvestmentTransactionType type, const Decimal& count,
                                                    const QString& symbol);

}  // namespace pv
