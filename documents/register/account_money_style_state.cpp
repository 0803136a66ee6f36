#include "documents/register/account_money_style_state.h"

#include <algorithm>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/app_state.h"
#include "app/state/currency_state.h"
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
            const AsyncValue<std::vector<Account>>& accounts = ref.watch(accountsStreamProvider);
            const AsyncValue<std::vector<Currency>>& currencies = ref.watch(currenciesStreamProvider);
            const std::optional<qint64> defaultId = ref.watch(defaultCurrencyProvider);
            const NumberMarks& marks = ref.watch(numberMarksProvider);
            if (!accounts.hasData() || !currencies.hasData()) return std::nullopt;
            const DocumentMoneyStyles styles = documentMoneyStyles(currencies.value(), defaultId, marks);
            const auto account = std::find_if(accounts.value().begin(), accounts.value().end(),
                                              [accountId](const Account& row) { return row.id == accountId; });
            return styles.of(account == accounts.value().end() ? std::nullopt : account->currencyId);
          },
          Lifetime::whileWatched);
    });

}  // namespace pv
