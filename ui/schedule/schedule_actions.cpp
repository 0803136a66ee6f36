#include "ui/schedule/schedule_actions.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/platform_values.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/state/undo_stack.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "ledger/editing/schedule_entry_parts.h"
#include "schedule/editing/schedule_actions.h"
#include "schedule/editing/schedule_update.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/schedule/schedule_form_opener.h"
#include "ui/transactions/transaction_dialog_opener.h"

namespace pv {

namespace {

using Entered = std::optional<ScheduleEntered>;

// What the schedule may take over of an entered occurrence.
OccurrenceChange occurrenceOf(const ScheduleEntered& entered) {
  OccurrenceChange occurrence{.finished = entered.finished,
                               .type = entered.type,
                               .amount = entered.amount,
                               .transferAmount = entered.transferAmount,
                               .transferAccountId = entered.transferAccountId,
                               .lines = {}};
  occurrence.lines.reserve(entered.lines.size());
  for (const EnteredSplitLine& line : entered.lines) {
    occurrence.lines.push_back({.categoryId = line.categoryId,
                                .transferAccountId = line.transferAccountId,
                                .amount = line.amount,
                                .comment = line.comment});
  }
  return occurrence;
}

template <class T>
QFuture<T> readyFuture(T value) {
  QPromise<T> promise;
  promise.start();
  promise.addResult(std::move(value));
  promise.finish();
  return promise.future();
}

QFuture<void> readyVoid() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

// The continuations always run, on the UI thread; whether the screen is
// still there is each one's own question.
QObject* uiThread() { return QCoreApplication::instance(); }

void showFailure(const QPointer<QWidget>& context, const QString& words) {
  if (context.isNull()) return;
  if (SnackBarHost* host = nearestSnackBarHost(context.data())) (void)showFailureSnackBarOnce(*host, words);
}

// The count of a skip or a post, its refusal shown; 0 when refused.
int shownCount(const QPointer<QWidget>& context, const QFuture<ScheduleActionDone>& done) {
  if (const std::exception_ptr failure = failureOf(done)) {
    showFailure(context, classifyFault(failure).message());
    return 0;
  }
  if (!holdsValue(done)) return 0;
  if (done.result().refused) {
    showFailure(context, *done.result().refused);
    return 0;
  }
  return done.result().count;
}

// The question after entering: "No" answers false, "Yes" true, closing it
// otherwise false. Shown without a nested event loop.
QFuture<bool> askScheduleUpdate(QWidget* over, const QString& question) {
  auto* dialog = new QDialog(over);
  dialog->setObjectName(QStringLiteral("schedule-update-question"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Update schedule?"));
  auto* column = new QVBoxLayout(dialog);
  auto* text = plainLabel(question, dialog);
  text->setObjectName(QStringLiteral("schedule-update-question-text"));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* no = new QPushButton(QStringLiteral("No"), dialog);
  no->setObjectName(QStringLiteral("schedule-update-no"));
  auto* yes = new QPushButton(QStringLiteral("Yes"), dialog);
  yes->setObjectName(QStringLiteral("schedule-update-yes"));
  yes->setDefault(true);
  buttons->addWidget(no);
  buttons->addWidget(yes);
  column->addLayout(buttons);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  auto answer = std::make_shared<QPromise<bool>>();
  answer->start();
  QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) {
    answer->addResult(result == QDialog::Accepted);
    answer->finish();
  });
  QFuture<bool> future = answer->future();
  dialog->open();
  return future;
}

// Asks, and writes the change on "Yes"; the entry is the result either way.
QFuture<Entered> offerUpdate(QPointer<QWidget> context, StateContainer* state, const ScheduledTransaction& before,
                             const ScheduleEntered& entered, ScheduleUpdateAsk ask) {
  const QString question = scheduleUpdateQuestion(*state->read(liveCatalogueProvider), ask);
  return continueOn(uiThread(), askScheduleUpdate(context.data(), question),
                    [context, state, before, entered, ask](const QFuture<bool>& answered) -> QFuture<Entered> {
                      const bool yes = holdsValue(answered) && answered.result();
                      AppDatabase* const db = state->read(databaseProvider);
                      if (!yes || context.isNull() || db == nullptr) return readyFuture(Entered(entered));
                      return continueOn(uiThread(), updateScheduleFrom(*db, before, ask, occurrenceOf(entered)),
                                        [context, entered](const QFuture<void>& written) {
                                          if (const std::exception_ptr failure = failureOf(written)) {
                                            showFailure(context, classifyFault(failure).message());
                                          }
                                          return Entered(entered);
                                        });
                    });
}

}  // namespace

QFuture<int> skipScheduleOccurrences(QPointer<QWidget> context, StateContainer& state,
                                     const std::vector<ScheduleSkip>& skips) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr || skips.empty()) return readyFuture(0);
  std::vector<ScheduleSkipStep> steps;
  steps.reserve(skips.size());
  for (const ScheduleSkip& skip : skips) steps.push_back({skip.schedule.id, skip.schedule.nextDate, skip.steps});
  return continueOn(uiThread(), skipSchedules(*db, std::move(steps)),
                    [context](const QFuture<ScheduleActionDone>& done) { return shownCount(context, done); });
}

QFuture<int> skipScheduleNext(QPointer<QWidget> context, StateContainer& state, const ScheduledTransaction& schedule) {
  return skipScheduleOccurrences(std::move(context), state, {ScheduleSkip{schedule, 1}});
}

QFuture<bool> postScheduleNow(QPointer<QWidget> context, StateContainer& state, const ScheduledTransaction& schedule,
                              const std::optional<QString>& payeeName) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return readyFuture(false);
  return continueOn(uiThread(), postScheduleOccurrenceNow(*db, state.read(liveCatalogueProvider), schedule, payeeName),
                    [context](const QFuture<ScheduleActionDone>& done) { return shownCount(context, done) > 0; });
}

QFuture<Entered> enterScheduleIntoRegister(QPointer<QWidget> context, StateContainer& state,
                                           const ScheduledTransaction& schedule,
                                           const std::optional<QString>& payeeName) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return readyFuture(Entered());
  StateContainer* const container = &state;
  const QString payee = payeeName.value_or(QString());
  return continueOn(
      uiThread(), workOutScheduleOccurrence(*db, state.read(liveCatalogueProvider), schedule, payeeName),
      [context, container, db, schedule, payee](const QFuture<ScheduleOccurrenceAmounts>& done) -> QFuture<Entered> {
        if (const std::exception_ptr failure = failureOf(done)) {
          showFailure(context, classifyFault(failure).message());
          return readyFuture(Entered());
        }
        if (context.isNull() || !holdsValue(done)) return readyFuture(Entered());
        if (const std::optional<QString> refused = done.result().refused) {
          showFailure(context, *refused);
          return readyFuture(Entered());
        }
        const ScheduleWorkedOut amounts = done.result().amounts;
        return continueOn(
            uiThread(), readScheduleEntryParts(*db, schedule),
            [context, container, schedule, payee, amounts](const QFuture<ScheduleEntryParts>& read) -> QFuture<Entered> {
              if (const std::exception_ptr failure = failureOf(read)) {
                showFailure(context, classifyFault(failure).message());
                return readyFuture(Entered());
              }
              if (context.isNull() || !holdsValue(read)) return readyFuture(Entered());
              ScheduleEntryParts parts = read.result();
              if (parts.issue.has_value()) {
                showFailure(context, scheduleLinesHeldWords(*container->read(liveCatalogueProvider), *parts.issue));
                return readyFuture(Entered());
              }
              QFuture<Entered> dialog =
                  showEnterScheduledDialog(*container, context.data(), parts.categoryName, payee, schedule,
                                           std::move(parts.lines), std::move(parts.tagIds), amounts);
              return continueOn(uiThread(), dialog,
                                [context, container, schedule](const QFuture<Entered>& closed) -> QFuture<Entered> {
                                  const Entered entered = holdsValue(closed) ? closed.result() : Entered();
                                  if (!entered.has_value() || context.isNull()) {
                                    return readyFuture(entered);
                                  }
                                  const std::optional<ScheduleUpdateAsk> ask =
                                      scheduleUpdateAsk(schedule, occurrenceOf(*entered));
                                  if (!ask.has_value()) return readyFuture(entered);
                                  return offerUpdate(context, container, schedule, *entered, *ask);
                                });
            });
      });
}

// The undo is offered whether or not the screen is still there: the shell
// announces it.
QFuture<void> deleteSchedule(QPointer<QWidget>, StateContainer& state, const ScheduledTransaction& schedule,
                             const std::optional<QString>& payeeName) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return readyVoid();
  StateContainer* const container = &state;
  return continueOn(uiThread(), trashSchedule(*db, *state.read(liveCatalogueProvider), schedule.id, payeeName),
                    [container](const QFuture<ScheduleTrashed>& done) {
                      if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
                      if (!holdsValue(done)) return;
                      auto entry = std::make_shared<UndoEntry>();
                      entry->singleUndoLabel = done.result().undoLabel;
                      entry->undo = done.result().undo;
                      container->controller(undoProvider).push(std::move(entry));
                    });
}

QFuture<void> editSchedule(QPointer<QWidget> context, StateContainer& state, const ScheduledTransaction& schedule) {
  if (context.isNull()) return readyVoid();
  return openScheduleFormFor(state, context.data(), schedule);
}

QFuture<bool> restoreScheduleFromTrash(QPointer<QWidget> context, StateContainer& state, AppDatabase& db,
                                       qint64 scheduleId) {
  StateContainer* const container = &state;
  return continueOn(uiThread(), restoreTrashedSchedule(db, scheduleId),
                    [context, container](const QFuture<std::optional<ScheduledTransaction>>& done) {
                      if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
                      const std::optional<ScheduledTransaction> restored =
                          holdsValue(done) ? done.result() : std::nullopt;
                      if (restored.has_value() && !context.isNull()) {
                        (void)openScheduleFormFor(*container, context.data(), *restored);
                      }
                      return restored.has_value();
                    });
}

}  // namespace pv
