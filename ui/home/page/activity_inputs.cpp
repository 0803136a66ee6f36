#include "ui/home/page/activity_inputs.h"

#include "app/preferences/date_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"

namespace pv {
namespace {

// The stream's own list, or an empty one while it loads or has failed.
template <class T>
std::shared_ptr<const std::vector<T>> rowsOf(const AsyncValue<std::vector<T>>& value) {
  std::shared_ptr<const std::vector<T>> rows = value.shared();
  return rows != nullptr ? rows : std::make_shared<const std::vector<T>>();
}

template <class Row>
std::map<qint64, QString> namesOf(const AsyncValue<std::vector<Row>>& rows) {
  std::map<qint64, QString> names;
  if (!rows.hasData()) return names;
  for (const Row& row : rows.value()) names.emplace(row.id, row.name);
  return names;
}

}  // namespace

const ComputedProvider<std::shared_ptr<const InvestmentHistory>> investmentHistoryProvider(
    QStringLiteral("investmentHistoryProvider"),
    [](Ref& ref) -> std::shared_ptr<const InvestmentHistory> {
      auto history = std::make_shared<InvestmentHistory>();
      history->investments = rowsOf(ref.watch(investmentsStreamProvider));
      history->trades = rowsOf(ref.watch(investmentTransactionsStreamProvider));
      history->prices = rowsOf(ref.watch(investmentPriceRowsProvider));
      const AsyncValue<std::map<qint64, Decimal>>& cash = ref.watch(investmentCashAmountsProvider);
      if (cash.hasData()) history->cashPaid = cash.value();
      return history;
    },
    Lifetime::whileWatched);

ActivityInputs activityInputs(Ref& ref) {
  ActivityInputs inputs;
  inputs.payeeNames = namesOf(ref.watch(payeesStreamProvider));
  inputs.categoryNames = namesOf(ref.watch(categoriesStreamProvider));
  inputs.accountStyles = ref.watch(accountMoneyStylesProvider);
  inputs.fallbackStyle = ref.watch(moneyStyleFallbackProvider);
  inputs.dateFormat = ref.watch(loftdeskDateFormatProvider);
  inputs.investments = ref.watch(investmentHistoryProvider);
  return inputs;
}

}  // namespace pv
