#include "market/market_data_client.h"

namespace pv {

MarketEndpoints MarketEndpoints::builtIn() {
  return {
      QStringLiteral("https://query1.finance.yahoo.com"),
      QStringLiteral("https://query2.finance.yahoo.com"),
      QStringLiteral("https://finnhub.io"),
      QStringLiteral("https://www.alphavantage.co"),
      QStringLiteral("https://api.twelvedata.com"),
      QStringLiteral("https://financialmodelingprep.com"),
      QStringLiteral("https://data.alpaca.markets"),
      QStringLiteral("https://api.polygon.io"),
      QStringLiteral("https://eodhd.com"),
      QStringLiteral("https://api.tiingo.com"),
      QStringLiteral("https://api.marketstack.com"),
      QStringLiteral("https://api.frankfurter.app"),
  };
}

MarketEndpoints MarketEndpoints::allAt(const QString& origin) {
  return {origin, origin, origin, origin, origin, origin, origin, origin, origin, origin, origin, origin};
}

}  // namespace pv
