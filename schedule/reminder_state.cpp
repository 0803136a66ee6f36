#include "schedule/reminder_state.h"

#include <QDateTime>

#include <optional>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "core/clock.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/reminder_check_service.h"
#include "schedule/reminder_due.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_plugin_notifier.h"
#include "schedule/reminder_preferences.h"
#include "schedule/state/schedule_state.h"

namespace pv {
namespace {

// Raised to make the capability be asked again.
const SettableProvider<int> reminderCapabilityRefreshProvider(QStringLiteral("reminderCapabilityRefreshProvider"), 0);

}  // namespace

const ComputedProvider<std::shared_ptr<ReminderPreferences>> reminderPreferencesProvider(
    QStringLiteral("reminderPreferencesProvider"),
    [](Ref&) -> std::shared_ptr<ReminderPreferences> { return std::make_shared<QSettingsReminderPreferences>(); });

const ComputedProvider<std::shared_ptr<Clock>> reminderClockProvider(
    QStringLiteral("reminderClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<ReminderNotifier>> reminderNotifierProvider(
    QStringLiteral("reminderNotifierProvider"), [](Ref& ref) -> std::shared_ptr<ReminderNotifier> {
      return std::make_shared<PluginReminderNotifier>(ref.read(reminderPreferencesProvider));
    });

const FutureProvider<ReminderNotificationCapability> reminderNotificationCapabilityProvider(
    QStringLiteral("reminderNotificationCapabilityProvider"),
    [](Ref& ref) -> std::optional<QFuture<ReminderNotificationCapability>> {
      (void)ref.watch(reminderCapabilityRefreshProvider);
      const std::shared_ptr<ReminderNotifier> notifier = ref.watch(reminderNotifierProvider);
      if (!notifier) return QtFuture::makeReadyFuture(ReminderNotificationCapability::unavailable);
      return notifier->checkAvailability();
    });

void refreshReminderNotificationCapability(StateContainer& container) {
  container.set(reminderCapabilityRefreshProvider, container.read(reminderCapabilityRefreshProvider) + 1);
}

const ComputedProvider<std::shared_ptr<ReminderCheckService>> reminderCheckServiceProvider(
    QStringLiteral("reminderCheckServiceProvider"), [](Ref& ref) -> std::shared_ptr<ReminderCheckService> {
      std::shared_ptr<ReminderNotifier> notifier = ref.watch(reminderNotifierProvider);
      const DocumentSession& session = ref.watch(documentManagerProvider);
      const qint64 portfolioId = ref.watch(activePortfolioProvider);
      StateContainer& container = ref.container();
      auto service = std::make_shared<ReminderCheckService>(ReminderCheckSetup{
          .notifier = std::move(notifier),
          .preferences = ref.read(reminderPreferencesProvider),
          .clock = ref.read(reminderClockProvider),
          .space = reminderNamespace(session.path, portfolioId),
          .sessionClosed = session.closed,
          .failed =
              [&container](const std::exception_ptr& error) {
                container.read(crashReporterProvider)
                    ->recordError(error, QString(), CrashReportOptions{.context = QStringLiteral("reminderCheck")});
              },
      });
      service->setDateFormat(ref.read(loftdeskDateFormatProvider));
      const std::weak_ptr<ReminderCheckService> weak = service;
      ref.listen(loftdeskDateFormatProvider, [weak](const LoftdeskDateFormat*, const LoftdeskDateFormat& next) {
        if (const std::shared_ptr<ReminderCheckService> alive = weak.lock()) alive->setDateFormat(next);
      });
      using Schedules = AsyncValue<std::vector<ScheduledTransaction>>;
      ref.listen(scheduledTransactionsProvider, [weak](const Schedules*, const Schedules& next) {
        if (const std::shared_ptr<ReminderCheckService> alive = weak.lock()) alive->schedulesChanged(next);
      });
      ref.onDispose([weak] {
        if (const std::shared_ptr<ReminderCheckService> alive = weak.lock()) alive->dispose();
      });
      service->start();
      service->schedulesChanged(ref.read(scheduledTransactionsProvider));
      return service;
    });

}  // namespace pv
