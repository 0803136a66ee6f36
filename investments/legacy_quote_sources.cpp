#include "investments/legacy_quote_sources.h"

namespace pv {

QString quoteProviderForBrackelSource(const QString& storedSource) {
  const QString name = storedSource.trimmed().toLower();
  if (name == QLatin1String("yahoo finance")) return QStringLiteral("yahoo");
  if (name == QLatin1String("alpha vantage")) return QStringLiteral("alphavantage");
  if (name == QLatin1String("finnhub")) return QStringLiteral("finnhub");
  return storedSource;
}

}  // namespace pv
