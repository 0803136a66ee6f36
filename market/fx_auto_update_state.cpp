#include "market/fx_auto_update_state.h"

#include <optional>
#include <set>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "database/access/money/currency_ids_in_use.h"

namespace pv {

const ComputedProvider<std::shared_ptr<Clock>> fxClockProvider(
    QStringLiteral("fxClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<FxFetcher> fxFetcherProvider(QStringLiteral("fxFetcherProvider"), [](Ref& ref) -> FxFetcher {
  // The fetcher keeps the clock its requests are timed by.
  std::shared_ptr<Clock> clock = ref.watch(fxClockProvider);
  FxFetcher fetch = fxFetcherFor(FxServiceSetup{.clock = clock.get()});
  return [clock, fetch = std::move(fetch)](const QString& baseCode, const QStringList& codes) {
    return fetch(baseCode, codes);
  };
});

const ComputedProvider<FxAutoUpdateTiming> fxAutoUpdateTimingProvider(QStringLiteral("fxAutoUpdateTimingProvider"),
                                                                      [](Ref&) { return FxAutoUpdateTiming{}; });

const ComputedProvider<std::shared_ptr<FxAutoUpdater>> fxAutoUpdaterProvider(
    QStringLiteral("fxAutoUpdaterProvider"), [](Ref& ref) -> std::shared_ptr<FxAutoUpdater> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return nullptr;
      // The session's own handle, so that a download in flight keeps the
      // database it writes to.
      std::shared_ptr<AppDatabase> database = ref.read(documentManagerProvider).database;
      if (database.get() != db) database = std::shared_ptr<AppDatabase>(std::shared_ptr<AppDatabase>(), db);
      auto updater = std::make_shared<FxAutoUpdater>(std::move(database), ref.read(fxFetcherProvider),
                                                     ref.read(fxClockProvider), ref.read(fxAutoUpdateTimingProvider));
      // The first set is the one the start's trigger covers; every other
      // set of ids triggers. Errors of the watch are left alone.
      const std::weak_ptr<FxAutoUpdater> weak = updater;
      auto last = std::make_shared<std::optional<std::set<qint64>>>();
      auto ids = std::make_shared<WatchSubscription>(watchCurrencyIdsInUse(*db).subscribe(WatchHandlers<std::set<qint64>>{
          .value =
              [weak, last](const std::set<qint64>& next) {
                const bool first = !last->has_value();
                if (!first && **last == next) return;
                *last = next;
                if (first) return;
                if (const std::shared_ptr<FxAutoUpdater> alive = weak.lock()) alive->trigger();
              },
          .error = {},
          .done = {}}));
      ref.onDispose([weak, ids] {
        *ids = WatchSubscription();
        if (const std::shared_ptr<FxAutoUpdater> alive = weak.lock()) alive->dispose();
      });
      updater->start();
      return updater;
    });

QFuture<bool> FxAutoUpdateEnabled::buildAsync(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture(true);
  return fxAutoUpdateEnabled(*db);
}

QFuture<void> FxAutoUpdateEnabled::set(bool enabled) {
  settle(enabled);
  AppDatabase* const db = container().read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture();
  return setFxAutoUpdateEnabled(*db, enabled);
}

const ControllerProvider<FxAutoUpdateEnabled> fxAutoUpdateEnabledProvider(
    QStringLiteral("fxAutoUpdateEnabledProvider"), [] { return std::make_unique<FxAutoUpdateEnabled>(); });

}  // namespace pv
