#include "schedule/state/schedule_page_state.h"

#include <QCoreApplication>

#include <set>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/calendar_days.h"
#include "core/clock.h"
#include "core/date_format.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/stamps/sync_queue.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/schedule_catch_up.h"
#include "schedule/schedule_holds.h"
#include "schedule/schedule_waiting_for_sync.h"
#include "schedule/state/schedule_state.h"

namespace pv {

QString nextDateLabel(const AppLocalizations& catalogue, QDate nextDate, bool due, QDate today,
                      const LoftdeskDateFormat& dates) {
  if (!due) return dates.shortDate(nextDate);
  if (nextDate == today) return QStringLiteral("Due today");
  return catalogue.scheduleOverdueDays(static_cast<int>(calendarDaysBetween(nextDate, today)));
}

const ComputedProvider<ParkedPostingRecordCount> parkedPostingRecordCountProvider(
    QStringLiteral("parkedPostingRecordCountProvider"),
    [](Ref&) -> ParkedPostingRecordCount {
      return [](AppDatabase& db) {
        return db.run<int>([](Connection& c) { return static_cast<int>(parkedPostingRecordCount(c)); });
      };
    });

const FutureProvider<bool> scheduleAutoPostWaitingLineProvider(
    QStringLiteral("scheduleAutoPostWaitingLineProvider"),
    [](Ref& ref) -> std::optional<QFuture<bool>> {
      const AsyncValue<bool>& waiting = ref.watch(scheduleWaitingForSyncProvider);
      const AsyncValue<std::vector<ScheduledTransaction>>& schedules = ref.watch(scheduledTransactionsProvider);
      (void)ref.watch(accountsStreamProvider);
      AppDatabase* const db = ref.watch(databaseProvider);
      if (!waiting.hasData() || !waiting.value() || db == nullptr) return QtFuture::makeReadyFuture(false);
      if (!schedules.hasData()) return std::nullopt;
      const QDate today = ref.watch(scheduleClockProvider)->now().toLocalTime().date();
      std::vector<ScheduledTransaction> due;
      for (const ScheduledTransaction& schedule : schedules.value()) {
        if (schedule.nextDate <= today) due.push_back(schedule);
      }
      // Asking must not record new holds: only the catch-up itself does.
      HeldScheduleIds held = [db](const std::vector<ScheduledTransaction>& asked) {
        return thenOn(QCoreApplication::instance(),
                      heldScheduleIds(*db, asked, [db] { return markedScheduleIds(*db); }, false),
                      [](const std::set<qint64>& ids) { return std::vector<qint64>(ids.begin(), ids.end()); });
      };
      return thenOn(QCoreApplication::instance(), catchUpPostable(*db, std::move(due), std::move(held)),
                    [](const std::vector<ScheduledTransaction>& postable) { return !postable.empty(); });
    },
    Lifetime::whileWatched);

const FutureProvider<bool> scheduleParkedPostingRecordProvider(
    QStringLiteral("scheduleParkedPostingRecordProvider"),
    [](Ref& ref) -> std::optional<QFuture<bool>> {
      (void)ref.watch(scheduledTransactionsProvider);
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return QtFuture::makeReadyFuture(false);
      return thenOn(QCoreApplication::instance(), ref.watch(parkedPostingRecordCountProvider)(*db),
                    [](int count) { return count > 0; });
    },
    Lifetime::whileWatched);

}  // namespace pv
