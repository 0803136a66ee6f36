#include "schedule/editing/schedule_actions.h"

#include <exception>
#include <utility>

#include "app/text/app_localizations.h"
#include "app/text/schedule_formula_words.h"
#include "core/resilience.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_labels.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/schedules/schedules.h"
#include "database/edit_write.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

namespace {

// "“{schedule}” was not posted: its formula cannot be worked out ({reason})."
QString formulaRefusal(const AppLocalizations& catalogue, const ScheduledTransaction& schedule,
                       const std::optional<QString>& payeeName, std::optional<AmountExpressionFault> fault,
                       const std::optional<QString>& detail) {
  const CatalogueScheduleFormulaWords words(catalogue);
  return catalogue.scheduleFormulaPostRefused(scheduleLabel(schedule, std::nullopt, payeeName),
                                              scheduleFormulaReason(words, fault, detail));
}

QString faultWords(const std::exception_ptr& failure) { return classifyFault(failure).message(); }

}  // namespace

QFuture<ScheduleActionDone> skipSchedules(AppDatabase& db, std::vector<ScheduleSkipStep> skips) {
  std::vector<ScheduleSkipRequest> requests;
  requests.reserve(skips.size());
  for (const ScheduleSkipStep& skip : skips) requests.push_back({skip.listedNext, skip.scheduleId, skip.steps});
  return writeOrRefuse<ScheduleActionDone>(
      db,
      [&db, requests = std::move(requests)](TransactionContext& tx) {
        return ScheduleActionDone{.count = requests.empty() ? 0 : skipScheduledOccurrences(db, tx, requests)};
      },
      [](const std::exception_ptr& failure) { return ScheduleActionDone{.refused = faultWords(failure)}; });
}

QFuture<ScheduleActionDone> postScheduleOccurrenceNow(AppDatabase& db,
                                                      std::shared_ptr<const AppLocalizations> catalogue,
                                                      const ScheduledTransaction& schedule,
                                                      const std::optional<QString>& payeeName) {
  return writeOrRefuse<ScheduleActionDone>(
      db,
      [&db, id = schedule.id, day = schedule.nextDate](TransactionContext& tx) {
        return ScheduleActionDone{.count = postScheduledOccurrence(db, tx, id, day) ? 1 : 0};
      },
      [catalogue = std::move(catalogue), schedule, payeeName](const std::exception_ptr& failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const ScheduleFormulaException& refused) {
          return ScheduleActionDone{
              .refused = formulaRefusal(*catalogue, schedule, payeeName, refused.fault(), refused.detail())};
        } catch (const ScheduleLinesHeldException& held) {
          return ScheduleActionDone{.refused = scheduleLinesHeldWords(*catalogue, held.issue())};
        } catch (...) {
          return ScheduleActionDone{.refused = faultWords(std::current_exception())};
        }
      });
}

QFuture<ScheduleOccurrenceAmounts> workOutScheduleOccurrence(AppDatabase& db,
                                                             std::shared_ptr<const AppLocalizations> catalogue,
                                                             const ScheduledTransaction& schedule,
                                                             const std::optional<QString>& payeeName) {
  return writeOrRefuse<ScheduleOccurrenceAmounts>(
      db,
      [&db, catalogue, schedule, payeeName](TransactionContext& tx) {
        std::shared_ptr<ScheduleAmountSource> source;
        if (scheduleHasFormula(schedule)) source = loadScheduleAmountSource(db, tx, schedule);
        ScheduleOccurrenceAmounts worked{.amounts = scheduleAmountOn(schedule, schedule.nextDate, source.get())};
        if (!worked.amounts.amount.has_value()) {
          worked.refused =
              formulaRefusal(*catalogue, schedule, payeeName, worked.amounts.fault, worked.amounts.faultDetail);
        }
        return worked;
      },
      [](const std::exception_ptr& failure) { return ScheduleOccurrenceAmounts{.refused = faultWords(failure)}; });
}

ScheduleWorkedOut scheduleAmountShown(const ScheduledTransaction& schedule, ScheduleAmountSource* source) {
  return scheduleAmountOn(schedule, schedule.nextDate, source);
}

QString scheduleLinesHeldWords(const AppLocalizations& catalogue, ScheduleLinesIssue issue) {
  (void)catalogue;
  if (issue == ScheduleLinesIssue::formula) {
    return QStringLiteral(
        "A split line of this schedule has a formula that "
        "Loftdesk doesn't work out, so nothing was posted.");
  }
  return QStringLiteral(
      "This schedule's split lines can't be posted as they "
      "are, so nothing was posted.");
}

QFuture<ScheduleTrashed> trashSchedule(AppDatabase& db, const AppLocalizations& catalogue, qint64 scheduleId,
                                       const std::optional<QString>& payeeName) {
  const QString name = payeeName.value_or(QString()).trimmed();
  const QString label =
      name.isEmpty() ? QStringLiteral("Schedule moved to trash") : catalogue.accountsMovedToTrash(name);
  AppDatabase* const database = &db;
  return db.transaction<ScheduleTrashed>([database, scheduleId, label](TransactionContext& tx) {
    deleteScheduledTransaction(*database, tx, scheduleId);
    return ScheduleTrashed{.undoLabel = label, .undo = [database, scheduleId]() -> QFuture<void> {
                             return database->transaction<void>([database, scheduleId](TransactionContext& undo) {
                               (void)restoreScheduledTransaction(*database, undo, scheduleId);
                             });
                           }};
  });
}

QFuture<std::optional<ScheduledTransaction>> restoreTrashedSchedule(AppDatabase& db, qint64 scheduleId) {
  return db.transaction<std::optional<ScheduledTransaction>>(
      [&db, scheduleId](TransactionContext& tx) -> std::optional<ScheduledTransaction> {
        if (!restoreScheduledTransaction(db, tx, scheduleId)) return std::nullopt;
        return getScheduledTransaction(db, tx, scheduleId);
      });
}

QFuture<void> purgeTrashedSchedule(AppDatabase& db, qint64 scheduleId) {
  return purgeScheduledTransaction(db, scheduleId);
}

Watch<std::vector<ScheduledTransaction>> watchTrashedSchedules(AppDatabase& db, qint64 portfolioId) {
  return watchDeletedScheduledTransactions(db, portfolioId);
}

}  // namespace pv
