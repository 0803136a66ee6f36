#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "documents/doctor/doctor_service.h"
#include "core/pool_task.h"
#include "documents/doctor/internal/blocking_task.h"

namespace pv {
namespace {

std::optional<ScheduledTransaction> scheduleIfPresent(AppDatabase& db, TransactionContext& tx, qint64 id) {
  try {
    return getScheduledTransaction(db, tx, id);
  } catch (const ScheduledTransactionNotFound&) {
    return std::nullopt;
  }
}

}  // namespace

QFuture<std::optional<FormulaUndo>> DoctorService::useFormula(const AuditFinding& finding) {
  if (!finding.formulaOffer) return QtFuture::makeReadyFuture(std::optional<FormulaUndo>());
  // The gates are the UI thread's; the wait itself blocks a repair thread.
  QFuture<bool> cleanedUp = db_->gates().waitForImportStashCleanup();
  return runOnPool<std::optional<FormulaUndo>>(
      [self = weak_from_this().lock(), db = db_, backup = backup_, cleanedUp,
       offer = *finding.formulaOffer]() mutable -> std::optional<FormulaUndo> {
        if (!cleanedUp.result() || db->isClosed()) return std::nullopt;
        // The formula is written only with a backup to go back to.
        internal::backUpBeforeRepair(*db, backup);
        return db
            ->transaction<std::optional<FormulaUndo>>([db, &offer](TransactionContext& tx) -> std::optional<FormulaUndo> {
              const std::optional<ScheduledTransaction> row = scheduleIfPresent(*db, tx, offer.scheduleId);
              if (!row || row->deletedAt || scheduleHasFormula(*row)) return std::nullopt;
              updateScheduledTransaction(
                  *db, tx, row->id,
                  ScheduledTransactionsCompanion{
                      .amount = Decimal(),
                      .transferAmount = row->transferAccountId ? std::optional<Decimal>(Decimal()) : std::nullopt,
                      .amountExpression = std::optional<QString>(offer.amountFormula),
                      .transferAmountExpression = offer.transferFormula,
                  });
              return FormulaUndo{row->id,
                                 row->amount,
                                 row->transferAmount,
                                 row->amountExpression,
                                 row->transferAmountExpression,
                                 offer.amountFormula};
            })
            .result();
      },
      internal::repairPool());
}

QFuture<bool> DoctorService::undoFormula(const FormulaUndo& undo) {
  AppDatabase* db = db_;
  return db_->transaction<bool>([db, undo](TransactionContext& tx) {
    const std::optional<ScheduledTransaction> row = scheduleIfPresent(*db, tx, undo.scheduleId);
    // A formula changed since the use is the user's: left alone.
    if (!row || row->deletedAt || row->amountExpression != std::optional<QString>(undo.writtenFormula)) return false;
    updateScheduledTransaction(*db, tx, row->id,
                               ScheduledTransactionsCompanion{
                                   .amount = undo.amount,
                                   .transferAmount = undo.transferAmount,
                                   .amountExpression = undo.amountExpression,
                                   .transferAmountExpression = undo.transferAmountExpression,
                               });
    return true;
  });
}

}  // namespace pv
