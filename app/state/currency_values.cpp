#include "app/state/currency_values.h"

namespace pv {

const ComputedProvider<CurrencyValues> currencyValuesProvider(QStringLiteral("currencyValuesProvider"),
                                                              [](Ref&) { return CurrencyValues{}; });

}  // namespace pv
