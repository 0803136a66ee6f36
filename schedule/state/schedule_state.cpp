#include "schedule/state/schedule_state.h"

#include <QObject>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/document_preferences.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "database/access/register/register_bills.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

const StreamProvider<std::vector<ScheduledTransaction>> scheduledTransactionsProvider =
    documentStream<std::vector<ScheduledTransaction>>(
        QStringLiteral("scheduledTransactionsProvider"),
        [](Ref& ref, AppDatabase& db) { return watchScheduledTransactions(db, ref.watch(activePortfolioProvider)); },
        Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<Clock>> scheduleClockProvider(
    QStringLiteral("scheduleClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

void keepDueScheduleCount(StateContainer& container, QObject* owner) {
  container.observe(owner, scheduledTransactionsProvider,
                    [&container, owner](const AsyncValue<std::vector<ScheduledTransaction>>& schedules) {
                      const int count =
                          schedules.isLoading() || schedules.errorOrNull() != nullptr
                              ? 0
                              : dueScheduleCount(schedules.value(), container.read(registerClockProvider)->now());
                      // The owner may outlive the container: the count is set
                      // only while the container lives.
                      QMetaObject::invokeMethod(
                          owner,
                          [&container, lifetime = container.lifetime(), count] {
                            if (!lifetime.expired()) container.set(dueScheduleCountProvider, count);
                          },
                          Qt::QueuedConnection);
                    });
}

}  // namespace pv
