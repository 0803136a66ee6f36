// The line symbols of the holding tiles that the shared set lacks: a clock
// (stale price), two crossing arrows (converted currency), a list (the
// trades), a bin (delete), a box with an arrow (open a web page), two
// turning arrows (update quotes) and a rising line (no investments yet). Drawn
// in one colour on a 20 by 20 grid, as the shared symbols are. UI thread.
#pragma once

#include <QColor>
#include <QIcon>

namespace pv {

enum class PortfolioSymbol { clock, currencyExchange, tradeList, bin, openInNew, sync, trendingUp };

[[nodiscard]] QIcon portfolioIcon(PortfolioSymbol symbol, const QColor& colour, int size = 20);

}  // namespace pv
