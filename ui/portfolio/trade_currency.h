// The currency an investment trade's money is in. Pure; any thread.
#pragma once

#include <QtGlobal>

#include <map>
#include <optional>

namespace pv {

struct InvestmentTransaction;

// The trade's investment's currency, else its account's; none where neither
// is known.
std::optional<qint64> tradeCurrency(const InvestmentTransaction& trade,
                                    const std::map<qint64, std::optional<qint64>>& investmentCurrencies,
                                    const std::map<qint64, std::optional<qint64>>& accountCurrencies);

}  // namespace pv
