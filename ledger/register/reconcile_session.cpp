#include "ledger/register/reconcile_session.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "core/resilience.h"
#include "database/access/register/reconciliation_model.h"
#include "database/access/transactions/reconciliation.h"
#include "database/edit_write.h"

namespace pv {
namespace {

ReconcileResult refused(const std::exception_ptr& failure) {
  return ReconcileRefused{classifyFault(failure).message()};
}

}  // namespace

ReconcileSession::ReconcileSession(qint64 accountId, QDate statementDay)
    : accountId_(accountId), statementDay_(statementDay) {}

bool ReconcileSession::setLines(const RegisterRowList& rows, const Decimal& startingBalance) {
  startingBalance_ = startingBalance;
  if (read_ && rows == rows_) return false;
  read_ = true;
  rows_ = rows;
  candidates_ = rows_ ? reconcileCandidates(*rows_) : std::vector<RegisterRow>{};
  if (!ticked_) ticked_ = defaultTicked(candidates_);
  return true;
}

void ReconcileSession::tick(qint64 id, bool on) {
  if (!ticked_) return;
  if (on) {
    ticked_->insert(id);
  } else {
    ticked_->erase(id);
  }
}

void ReconcileSession::tickAll() {
  if (ticked_) ticked_ = pv::tickAll(candidates_);
}

void ReconcileSession::tickNone() {
  if (ticked_) ticked_ = TickedIds{};
}

std::optional<ReconcileTotals> ReconcileSession::totals() const {
  if (!statementBalance_ || !ticked_) return std::nullopt;
  return reconcileTotals(startingBalance_, candidates_, *statementBalance_, *ticked_);
}

QFuture<ReconcileResult> ReconcileSession::finish(AppDatabase* db) const {
  const std::optional<ReconcileTotals> reached = totals();
  if (!reached || !reached->isBalanced()) return QtFuture::makeReadyFuture<ReconcileResult>(ReconcileNotBalanced{});
  if (db == nullptr) {
    return QtFuture::makeReadyFuture<ReconcileResult>(
        refused(std::make_exception_ptr(std::runtime_error("no document"))));
  }
  ReconcileSides sides = splitReconcileSides(candidates_, *ticked_);
  return writeOrRefuse<ReconcileResult>(
      *db,
      [db, accountId = accountId_, sides = std::move(sides), ending = *statementBalance_,
       day = statementDay_](TransactionContext& tx) -> ReconcileResult {
        finalizeReconciliation(*db, tx, accountId, sides.destSide, ending, sides.sourceSide, day);
        return ReconcileFinished{};
      },
      &refused);
}

}  // namespace pv
