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
#include "app/text/schedule_formula_words.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_labels.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/schedules/schedules.h"
#include "ledger/editing/schedule_entry_parts.h"
#include "ledger/register/register_inline_edit.h"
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

// "“{schedule}” was not posted: its formula cannot be worked out ({reason})."
QString formulaRefusal(const AppLocalizations& catalogue, const ScheduledTransaction& schedule,
                       const std::optional<QString>& payeeName, std::optional<AmountExpressionFault> fault,
                       const std::optional<QString>& detail) {
  const CatalogueScheduleFormulaWords words(catalogue);
  return catalogue.scheduleFormulaPostRefused(scheduleLabel(schedule, std::nullopt, payeeName),
                                              scheduleFormulaReason(words, fault, detail));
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
  std::vector<ScheduleSkipRequest> requests;
  requests.reserve(skips.size());
  for (const ScheduleSkip& skip : skips) requests.push_back({skip.schedule.nextDate, skip.schedule.id, skip.steps});
  return continueOn(uiThread(), skipScheduledOccurrences(*db, std::move(requests)),
                    [context](const QFuture<int>& done) {
                      if (const std::exception_ptr failure = failureOf(done)) {
                        showFailure(context, classifyFault(failure).message());
                        return 0;
                      }
                      return holdsValue(done) ? done.result() : 0;
                    });
}

QFuture<int> skipScheduleNext(QPointer<QWidget> context, StateContainer& state, const ScheduledTransaction& schedule) {
  return skipScheduleOccurrences(std::move(context), state, {ScheduleSkip{schedule, 1}});
}

QFuture<bool> postScheduleNow(QPointer<QWidget> context, StateContainer& state, const ScheduledTransaction& schedule,
                              const std::optional<QString>& payeeName) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return readyFuture(false);
  StateContainer* const container = &state;
  return continueOn(uiThread(), postScheduledOccurrence(*db, schedule.id, schedule.nextDate),
                    [context, container, schedule, payeeName](const QFuture<bool>& done) {
                      const std::exception_ptr failure = failureOf(done);
                      if (!failure) return holdsValue(done) && done.result();
                      if (context.isNull()) return false;
                      const std::shared_ptr<const AppLocalizations> catalogue =
                          container->read(liveCatalogueProvider);
                      try {
                        std::rethrow_exception(failure);
                      } catch (const ScheduleFormulaException& refused) {
                        showFailure(context, formulaRefusal(*catalogue, schedule, payeeName, refused.fault(),
                                                            refused.detail()));
                      } catch (const ScheduleLinesHeldException& held) {
                        showFailure(context, scheduleLinesHeldWords(*catalogue, held.issue()));
                      } catch (...) {
                        showFailure(context, classifyFault(std::current_exception()).message());
                      }
                      return false;
                    });
}

QFuture<Entered> enterScheduleIntoRegister(QPointer<QWidget> context, StateContainer& state,
                                           const ScheduledTransaction& schedule,
                                           const std::optional<QString>& payeeName) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return readyFuture(Entered());
  StateContainer* const container = &state;
  // A formula is worked out over a fresh snapshot of the ledger.
  QFuture<ScheduleWorkedOut> worked;
  if (scheduleHasFormula(schedule)) {
    worked = continueOn(uiThread(), loadScheduleAmountSource(*db, schedule),
                        [schedule](const QFuture<std::shared_ptr<ScheduleAmountSource>>& loaded) {
                          if (const std::exception_ptr failure = failureOf(loaded)) std::rethrow_exception(failure);
                          const std::shared_ptr<ScheduleAmountSource> source =
                              holdsValue(loaded) ? loaded.result() : nullptr;
                          return scheduleAmountOn(schedule, schedule.nextDate, source.get());
                        });
  } else {
    worked = readyFuture(scheduleAmountOn(schedule, schedule.nextDate, nullptr));
  }
  const QString payee = payeeName.value_or(QString());
  return continueOn(
      uiThread(), worked,
      [context, container, db, schedule, payeeName, payee](const QFuture<ScheduleWorkedOut>& done) -> QFuture<Entered> {
        if (const std::exception_ptr failure = failureOf(done)) {
          showFailure(context, classifyFault(failure).message());
          return readyFuture(Entered());
        }
        if (context.isNull() || !holdsValue(done)) return readyFuture(Entered());
        const ScheduleWorkedOut amounts = done.result();
        if (!amounts.amount.has_value()) {
          showFailure(context, formulaRefusal(*container->read(liveCatalogueProvider), schedule, payeeName,
                                              amounts.fault, amounts.faultDetail));
          return readyFuture(Entered());
        }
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
                                  if (!entered.has_value() || context.isNull() || scheduleHasFormula(schedule)) {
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
  const qint64 id = schedule.id;
  const QString name = payeeName.value_or(QString()).trimmed();
  return continueOn(uiThread(), deleteScheduledTransaction(*db, id), [container, db, id, name](const QFuture<void>& done) {
    if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
    auto entry = std::make_shared<UndoEntry>();
    entry->singleUndoLabel = name.isEmpty() ? QStringLiteral("Schedule moved to trash")
                                            : container->read(liveCatalogueProvider)->accountsMovedToTrash(name);
    entry->undo = [db, id]() -> QFuture<void> {
      return continueOn(restoreScheduledTransaction(*db, id), [](const QFuture<bool>& restored) {
        if (const std::exception_ptr failure = failureOf(restored)) std::rethrow_exception(failure);
      });
    };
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
  AppDatabase* const database = &db;
  return continueOn(uiThread(), restoreScheduledTransaction(db, scheduleId),
                    [context, container, database, scheduleId](const QFuture<bool>& done) -> QFuture<bool> {
                      if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
                      const bool restored = holdsValue(done) && done.result();
                      if (!restored || context.isNull()) return readyFuture(restored);
                      return continueOn(uiThread(), getScheduledTransaction(*database, scheduleId),
                                        [context, container](const QFuture<ScheduledTransaction>& read) {
                                          if (const std::exception_ptr failure = failureOf(read)) {
                                            std::rethrow_exception(failure);
                                          }
                                          if (!context.isNull() && holdsValue(read)) {
                                            (void)openScheduleFormFor(*container, context.data(), read.result());
                                          }
                                          return true;
                                        });
                    });
}

}  // namespace pv
