#include "app/state/currency_values.h"

namespace pv {

const ComputedProvider<CurrencyValues> currencyValuesProvider(QStringLiteral("currencyValuesProvider"),
                                                              [](Ref&) { return CurrencyValues{}; });

const ComputedProvider<MoneyStyle> baseMoneyStyleProvider(
    QStringLiteral("baseMoneyStyleProvider"), [](Ref& ref) { return ref.watch(currencyValuesProvider).baseMoneyStyle; });

}  // namespace pv
