#include "ledger/register/register_bills_state.h"

#include <QHash>

#include <memory>

#include "app/preferences/document_preferences.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "database/access/register/register_bills.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "ledger/accounts/amount_function_state.h"
#include "schedule/state/schedule_state.h"

namespace pv {

namespace {

using Bills = AsyncValue<std::vector<BillOccurrence>>;

Bills billsOf(Ref& ref, qint64 accountId) {
  const AsyncValue<int> months = ref.watch(futureBillsMonthsProvider);
  const int count = months.hasData() ? months.value() : 0;
  if (count < 1) return Bills::data({});
  const AsyncValue<std::vector<ScheduledTransaction>> schedules = ref.watch(scheduledTransactionsProvider);
  const auto source = ref.watch(scheduleAmountSourceProvider);
  const AsyncValue<std::vector<Account>> accounts = ref.watch(accountsStreamProvider);
  if (!schedules.hasData() || schedules.value().empty()) return Bills::data({});
  BillOccurrenceOptions options;
  if (accounts.hasData()) {
    for (const Account& account : accounts.value()) {
      if (account.uid) options.accountIdByUid.insert(*account.uid, account.id);
    }
  }
  const QDateTime now = ref.read(registerClockProvider)->now();
  return Bills::data(billOccurrences(accountId, count, schedules.value(), source.get(), now, options));
}

}  // namespace

const Family<qint64, ComputedProvider<Bills>> registerBillsProvider(
    QStringLiteral("registerBillsProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64 accountId) {
      return ComputedProvider<Bills>(
          QStringLiteral("registerBillsProvider"), [accountId](Ref& ref) { return billsOf(ref, accountId); },
          Lifetime::whileWatched);
    });

}  // namespace pv
