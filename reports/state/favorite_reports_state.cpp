#include "reports/state/favorite_reports_state.h"

#include <QPromise>

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "database/schema/setting_keys.h"
#include "reports/state/report_state.h"

namespace pv {

namespace {

template <class T>
QFuture<T> failed(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

std::exception_ptr noDocument() { return std::make_exception_ptr(StateError("no document is open")); }

// Settles `promise` with `outcome` once `saved` has finished, or with the
// save's failure.
template <class Outcome>
void settleAfterSave(QFuture<void> saved, std::shared_ptr<QPromise<Outcome>> promise, Outcome outcome) {
  whenFinished(std::move(saved), [promise = std::move(promise), outcome](const QFuture<void>& ended) {
    if (const std::exception_ptr error = failureOf(ended)) {
      promise->setException(error);
    } else {
      promise->addResult(outcome);
    }
    promise->finish();
  });
}

}  // namespace

QFuture<std::optional<QString>> DocumentFavoriteReportsStore::read() {
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return failed<std::optional<QString>>(noDocument());
  return db->getSetting(settingKeys::kReportFavorites);
}

QFuture<void> DocumentFavoriteReportsStore::write(std::optional<QString> text) {
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return failed<void>(noDocument());
  if (!text.has_value()) return db->clearSetting(settingKeys::kReportFavorites);
  return db->setSetting(settingKeys::kReportFavorites, *text);
}

QFuture<void> DocumentFavoriteReportsStore::backUpUnreadable(QString text) {
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return failed<void>(noDocument());
  return db->setSetting(settingKeys::kReportFavoritesUnreadable, text);
}

AsyncValue<FavoriteReports> FavoriteReportsController::build(Ref& ref) {
  const std::shared_ptr<FavoriteReportsStore>& store = ref.watch(favoriteReportsStoreProvider);
  unreadable_.reset();
  if (store) load(store->read());
  return AsyncValue<FavoriteReports>::loading();
}

void FavoriteReportsController::loaded(const std::optional<QString>& text) {
  FavoritesReading reading = FavoriteReportList::read(text);
  if (reading.unreadable) unreadable_ = text;
  settleWith(std::move(reading.list));
}

void FavoriteReportsController::loadFailed(const std::exception_ptr&) { settleWith(FavoriteReportList::empty()); }

void FavoriteReportsController::settleWith(FavoriteReports list) {
  setState(AsyncValue<FavoriteReports>::data(list));
  const auto waiting = std::exchange(waiting_, {});
  for (const auto& then : waiting) then(list);
}

void FavoriteReportsController::withCurrent(std::function<void(const FavoriteReports&)> then) {
  if (const FavoriteReports* current = state().dataOrNull()) {
    // A copy: the state it points into is replaced by the save.
    const FavoriteReports list = *current;
    then(list);
    return;
  }
  waiting_.push_back(std::move(then));
}

QFuture<void> FavoriteReportsController::save(FavoriteReports previous, FavoriteReports next) {
  setState(AsyncValue<FavoriteReports>::data(next));
  const std::shared_ptr<FavoriteReportsStore> store = container().read(favoriteReportsStoreProvider);
  if (!store) return failed<void>(noDocument());
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  const std::weak_ptr<int> alive = alive_;
  // A failed write must not leave the new list on screen as if it were
  // stored: the list from before is shown again, unless another change
  // has been shown since.
  const auto fail = [this, alive, promise, previous, next](std::exception_ptr error) {
    if (!alive.expired()) {
      if (const FavoriteReports* shown = state().dataOrNull(); shown != nullptr && *shown == next) {
            setState(AsyncValue<FavoriteReports>::data(previous));
      }
    }
    promise->setException(std::move(error));
    promise->finish();
  };
  const auto writeList = [store, next, promise, fail] {
    QFuture<void> written = next->hasNothingToStore() ? store->write(std::nullopt) : store->write(next->encode());
    whenFinished(std::move(written), [promise, fail](const QFuture<void>& ended) {
      if (const std::exception_ptr error = failureOf(ended)) {
        fail(error);
        return;
      }
      promise->finish();
    });
  };
  if (unreadable_.has_value()) {
    // Text this version could not read is copied aside before the first
    // save replaces it; a failed copy stops the save.
    whenFinished(store->backUpUnreadable(*unreadable_), [this, alive, fail, writeList](const QFuture<void>& ended) {
      if (const std::exception_ptr error = failureOf(ended)) {
        fail(error);
        return;
      }
      if (!alive.expired()) unreadable_.reset();
      writeList();
    });
  } else {
    writeList();
  }
  return promise->future();
}

QFuture<FavoriteAddOutcome> FavoriteReportsController::add(FavoriteReport report, bool overwrite) {
  auto promise = std::make_shared<QPromise<FavoriteAddOutcome>>();
  promise->start();
  withCurrent([this, promise, report = std::move(report), overwrite](const FavoriteReports& current) {
    const auto [next, outcome] = current->add(report, overwrite);
    if (outcome != FavoriteAddOutcome::added && outcome != FavoriteAddOutcome::replaced) {
      promise->addResult(outcome);
      promise->finish();
      return;
    }
    settleAfterSave(save(current, next), promise, outcome);
  });
  return promise->future();
}

QFuture<FavoriteRenameOutcome> FavoriteReportsController::rename(QString from, QString to, bool overwrite) {
  auto promise = std::make_shared<QPromise<FavoriteRenameOutcome>>();
  promise->start();
  withCurrent([this, promise, from = std::move(from), to = std::move(to), overwrite](const FavoriteReports& current) {
    const auto [next, outcome] = current->rename(from, to, overwrite);
    if (outcome != FavoriteRenameOutcome::renamed && outcome != FavoriteRenameOutcome::replaced) {
      promise->addResult(outcome);
      promise->finish();
      return;
    }
    settleAfterSave(save(current, next), promise, outcome);
  });
  return promise->future();
}

QFuture<void> FavoriteReportsController::remove(QString name) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  withCurrent([this, promise, name = std::move(name)](const FavoriteReports& current) {
    const FavoriteReports next = current->remove(name);
    if (next == current) {
      promise->finish();
      return;
    }
    whenFinished(save(current, next), [promise](const QFuture<void>& ended) {
      if (const std::exception_ptr error = failureOf(ended)) promise->setException(error);
      promise->finish();
    });
  });
  return promise->future();
}

const ComputedProvider<std::shared_ptr<FavoriteReportsStore>> favoriteReportsStoreProvider(
    QStringLiteral("favoriteReportsStoreProvider"), [](Ref& ref) -> std::shared_ptr<FavoriteReportsStore> {
      if (ref.watch(databaseProvider) == nullptr) return nullptr;
      return std::make_shared<DocumentFavoriteReportsStore>(ref.container());
    });

const ControllerProvider<FavoriteReportsController> favoriteReportsProvider(
    QStringLiteral("favoriteReportsProvider"), [] { return std::make_unique<FavoriteReportsController>(); });

void openFavoriteReport(StateContainer& container, const FavoriteReport& favorite) {
  container.controller(reportCriteriaProvider).set(favorite.criteria);
  container.set(selectedReportProvider, favorite.kind);
}

}  // namespace pv
