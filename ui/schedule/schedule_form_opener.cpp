#include "ui/schedule/schedule_form_opener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "schedule/editing/schedule_editor.h"
#include "schedule/state/schedule_state.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/schedule/schedule_form_dialog.h"

namespace pv {

namespace {

QFuture<void> done() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

}  // namespace

QFuture<void> openScheduleForm(StateContainer& state, QWidget* over, const ScheduleFormConfig& config) {
  auto* dialog = new ScheduleFormDialog(state, config, over);
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  QObject::connect(dialog, &QObject::destroyed, [closed] { closed->finish(); });
  dialog->open();
  return closed->future();
}

QFuture<void> openScheduleFormFor(StateContainer& state, QWidget* over, const ScheduledTransaction& schedule) {
  return openScheduleForm(state, over, ScheduleFormConfig{.existing = schedule});
}

QFuture<void> openScheduleFormFromTransaction(StateContainer& state, QWidget* over, qint64 transactionId) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return done();
  const std::shared_ptr<Clock> clock = state.read(scheduleClockProvider);
  const QDateTime now = clock != nullptr ? clock->now() : QDateTime::currentDateTime();
  QFuture<std::optional<SchedulePrefill>> read = readSchedulePrefill(*db, transactionId, now);
  QPointer<QWidget> shown(over);
  StateContainer* const container = &state;
  QObject* owner = over != nullptr ? static_cast<QObject*>(over) : QCoreApplication::instance();
  return continueOn(owner, read, [shown, container](const QFuture<std::optional<SchedulePrefill>>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      if (SnackBarHost* host = shown.isNull() ? nullptr : nearestSnackBarHost(shown.data())) {
        (void)showFailureSnackBarOnce(*host, classifyFault(failure).message());
      }
      return done();
    }
    if (shown.isNull() || !holdsValue(ended) || !ended.result().has_value()) return done();
    return openScheduleForm(*container, shown.data(), ScheduleFormConfig{.prefill = *ended.result()});
  });
}

}  // namespace pv
