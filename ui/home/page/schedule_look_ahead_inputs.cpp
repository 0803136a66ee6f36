#include "ui/home/page/schedule_look_ahead_inputs.h"

#include <memory>
#include <vector>

#include "app/state/ledger_streams.h"
#include "app/state/state_container.h"
#include "app/state/stream_value.h"
#include "database/tables/payees_table.h"
#include "investments/state/money_styles_state.h"
#include "ledger/accounts/amount_function_state.h"
#include "schedule/state/schedule_state.h"

namespace pv {

ScheduleLookAheadInputs gatherScheduleLookAhead(Ref& ref, const QDateTime& now) {
  ScheduleLookAheadInputs inputs;
  const AsyncValue<std::vector<ScheduledTransaction>>& schedules = ref.watch(scheduledTransactionsProvider);
  if (schedules.hasData()) inputs.schedules = schedules.value();
  const AsyncValue<std::vector<Payee>>& payees = ref.watch(payeesStreamProvider);
  if (payees.hasData()) {
    for (const Payee& payee : payees.value()) inputs.payeeNames.emplace(payee.id, payee.name);
  }
  inputs.accountStyles = ref.watch(accountMoneyStylesProvider);
  inputs.fallbackStyle = ref.watch(moneyStyleFallbackProvider);
  // Watched only while some schedule has a formula: the source is null then.
  const std::shared_ptr<ScheduleAmountSource> source = ref.watch(scheduleAmountSourceProvider);
  inputs.amounts = recordScheduleAmounts(inputs.schedules, now, source.get());
  return inputs;
}

}  // namespace pv
