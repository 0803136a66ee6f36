#include "documents/register/account_money_style_state.h"

#include <algorithm>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/app_state.h"
#include "app/state/money_styles_state.h"
#include "app/state/future_value.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"
#include "database/tables/accounts_table.h"
#include "database/tables/currencies_table.h"
#include "investments/document_currencies.h"

namespace pv {

const Family<qint64, ComputedProvider<std::optional<MoneyStyle>>> accountMoneyStyleProvider(
    QStringLiteral("accountMoneyStyleProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64 accountId) {
      return ComputedProvider<std::optional<MoneyStyle>>(
          QStringLiteral("accountMoneyStyleProvider"),
          [accountId](Ref& ref) -> std::optional<MoneyStyle> {
            if (!ref.watch(currencyStylesReadyProvider)) return std::nullopt;
            const DocumentMoneyStyles& styles = ref.watch(documentMoneyStylesProvider);
            const std::map<qint64, std::optional<qint64>>& accounts = ref.watch(accountCurrencyIdsProvider);
            const auto account = accounts.find(accountId);
            return styleOfCurrency(styles.byId, account == accounts.end() ? std::nullopt : account->second,
                                   styles.noCurrency);
          },
          Lifetime::whileWatched);
    });

}  // namespace pv
