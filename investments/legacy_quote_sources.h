// The legacy edition's quote-source names as provider ids: for the
// investment form, the legacy import and the data-source correction.
// Pure; callable from any thread.
#pragma once

#include <QString>

namespace pv {

// "yahoo finance", "alpha vantage" and "finnhub", compared trimmed and in
// lower case, give "yahoo", "alphavantage" and "finnhub"; any other text is
// given back exactly as it is, blanks included.
[[nodiscard]] QString quoteProviderForBrackelSource(const QString& storedSource);

}  // namespace pv
