#include "ledger/register/account_money_style_state.h"

#include "app/state/state_container.h"
#include "investments/state/money_styles_state.h"

namespace pv {

const Family<qint64, ComputedProvider<std::optional<MoneyStyle>>> registerAccountMoneyStyleProvider(
    QStringLiteral("registerAccountMoneyStyleProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64 accountId) {
      return ComputedProvider<std::optional<MoneyStyle>>(
          QStringLiteral("registerAccountMoneyStyleProvider"),
          [accountId](Ref& ref) -> std::optional<MoneyStyle> {
            const MoneyStyle& style = ref.watch(accountMoneyStyleProvider, std::optional<qint64>(accountId));
            if (style.isPending()) return std::nullopt;
            return style;
          },
          Lifetime::whileWatched);
    });

}  // namespace pv
