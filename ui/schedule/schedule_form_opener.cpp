#include "ui/schedule/schedule_form_opener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/tables/transaction_splits_table.h"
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

struct TransactionForSchedule {
  HydratedTransaction row;
  std::vector<SplitDraft> lines;
};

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
  QFuture<std::optional<TransactionForSchedule>> read =
      db->transaction<std::optional<TransactionForSchedule>>([db, transactionId](TransactionContext& tx) {
        std::optional<TransactionForSchedule> found;
        std::optional<HydratedTransaction> row = readTransactionForEdit(*db, tx, transactionId);
        if (!row.has_value()) return found;
        found.emplace();
        found->row = std::move(*row);
        for (const TransactionSplit& split : splitsForTransaction(*db, tx, transactionId)) {
          found->lines.push_back({.categoryId = split.categoryId,
                                  .transferAccountId = split.transferAccountId,
                                  .amount = split.amount,
                                  .comment = split.comment});
        }
        return found;
      });
  QPointer<QWidget> shown(over);
  StateContainer* const container = &state;
  QObject* owner = over != nullptr ? static_cast<QObject*>(over) : QCoreApplication::instance();
  return continueOn(owner, read, [shown, container](const QFuture<std::optional<TransactionForSchedule>>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      if (SnackBarHost* host = shown.isNull() ? nullptr : nearestSnackBarHost(shown.data())) {
        (void)showFailureSnackBarOnce(*host, classifyFault(failure).message());
      }
      return done();
    }
    if (shown.isNull() || !holdsValue(ended) || !ended.result().has_value()) return done();
    TransactionForSchedule found = *ended.result();
    const std::shared_ptr<Clock> clock = container->read(scheduleClockProvider);
    const QDateTime now = clock != nullptr ? clock->now() : QDateTime::currentDateTime();
    std::set<qint64> tags = found.row.tagIds;
    SchedulePrefill prefill = SchedulePrefill::fromRow(found.row, std::move(found.lines), std::move(tags), now);
    return openScheduleForm(*container, shown.data(), ScheduleFormConfig{.prefill = std::move(prefill)});
  });
}

}  // namespace pv
