#include "app/state/schedule_state.h"

#include "app/preferences/document_preferences.h"
#include "app/state/app_state.h"
#include "app/state/stream_value.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

const StreamProvider<std::vector<ScheduledTransaction>> scheduledTransactionsProvider =
    documentStream<std::vector<ScheduledTransaction>>(
        QStringLiteral("scheduledTransactionsProvider"),
        [](Ref& ref, AppDatabase& db) { return watchScheduledTransactions(db, ref.watch(activePortfolioProvider)); },
        Lifetime::whileWatched);

}  // namespace pv
