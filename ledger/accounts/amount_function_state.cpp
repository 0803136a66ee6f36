#include "ledger/accounts/amount_function_state.h"

#include <QDateTime>

#include <utility>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/state_container.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "database/access/formulas/amount_function_data.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedule_amount_context.h"
#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"
#include "investments/state/money_styles_state.h"
#include "schedule/home/home_clock.h"
#include "schedule/state/schedule_state.h"

namespace pv {
namespace {

// The list's rows, or none while it loads or failed.
template <class T>
std::vector<T> rowsOf(const AsyncValue<std::vector<T>>& value, bool& ready) {
  if (!value.hasData()) {
    ready = false;
    return {};
  }
  return value.value();
}

// What the balances read of each row, or none while the list loads or failed.
template <class List, class T, class Line>
std::vector<Line> linesOf(const AsyncValue<List>& value, bool& ready, Line (*lineOf)(const T&)) {
  if (!value.hasData()) {
    ready = false;
    return {};
  }
  std::vector<Line> lines;
  lines.reserve(value.value().size());
  for (const T& row : value.value()) lines.push_back(lineOf(row));
  return lines;
}

}  // namespace

const ComputedProvider<std::shared_ptr<AmountFunctionSource>> amountFunctionSourceProvider(
    QStringLiteral("amountFunctionSourceProvider"),
    [](Ref& ref) {
      AmountFunctionData data;
      data.accounts = rowsOf(ref.watch(scopedAccountsProvider), data.ready);
      data.transactions = linesOf(ref.watch(allTransactionsStreamProvider), data.ready,
                                  static_cast<BalanceLine (*)(const LedgerTransaction&)>(&balanceLineOf));
      data.splits = linesOf(ref.watch(splitsStreamProvider), data.ready,
                            static_cast<BalanceSplit (*)(const LedgerSplit&)>(&balanceSplitOf));
      data.schedules = rowsOf(ref.watch(scheduledTransactionsProvider), data.ready);
      // The accounts' currencies decide which balances compare; until they
      // load every account would count as another currency.
      if (!ref.watch(currencyStylesReadyProvider)) data.ready = false;
      for (const auto& [accountId, style] : ref.watch(accountMoneyStylesProvider)) {
        data.currencies.emplace(accountId,
                                AccountCurrencyStyle{.code = style.code.trimmed().toUpper(),
                                                     .decimalPlaces = style.decimalPlaces});
      }
      const LoftdeskDateFormat format = ref.watch(loftdeskDateFormatProvider);
      data.userDates = [format](const QString& text) { return format.tryParse(text); };
      const std::shared_ptr<Clock> clock = ref.watch(homeClockProvider);
      data.today = [clock] { return (clock ? clock->now() : QDateTime::currentDateTimeUtc()).toLocalTime().date(); };
      return AmountFunctionSource::make(std::move(data));
    },
    Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<ScheduleAmountSource>> scheduleAmountSourceProvider(
    QStringLiteral("scheduleAmountSourceProvider"),
    [](Ref& ref) -> std::shared_ptr<ScheduleAmountSource> {
      const AsyncValue<std::vector<ScheduledTransaction>>& schedules = ref.watch(scheduledTransactionsProvider);
      if (!schedules.hasData()) return nullptr;
      bool anyFormula = false;
      for (const ScheduledTransaction& schedule : schedules.value()) anyFormula = anyFormula || scheduleHasFormula(schedule);
      if (!anyFormula) return nullptr;
      std::shared_ptr<AmountFunctionSource> source = ref.watch(amountFunctionSourceProvider);
      ScheduleAmountContext* context = &source->schedulesContext();
      return std::shared_ptr<ScheduleAmountSource>(std::move(source), context);
    },
    Lifetime::whileWatched);

std::shared_ptr<ScheduleAmountSource> readyScheduleAmountSource(StateContainer& state) {
  std::shared_ptr<ScheduleAmountSource> source = state.read(scheduleAmountSourceProvider);
  if (source && !state.read(amountFunctionSourceProvider)->ready()) source.reset();
  return source;
}

}  // namespace pv
