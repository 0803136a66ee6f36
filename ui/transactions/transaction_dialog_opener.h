// How screens open the transaction dialog: New, Edit and Duplicate of the
// register, the reconcile dialog's new transaction, and an occurrence of a
// scheduled transaction entered into the register. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "database/tables/transactions_table.h"
#include "ledger/editing/transaction_prefill.h"

class QWidget;

namespace pv {

class StateContainer;
struct ScheduledTransaction;
struct ScheduleWorkedOut;

// Shows the dialog over `over` for the account's register: neither named
// value for a new transaction, `existing` to edit it, `prefill` for a copy.
// Finishes on the UI thread when the dialog closes.
QFuture<void> showTransactionDialog(StateContainer& state, QWidget* over, qint64 accountId,
                                    std::optional<Transaction> existing = std::nullopt,
                                    std::optional<TransactionPrefill> prefill = std::nullopt);

// Shows the dialog that enters the schedule's next occurrence into its
// account; what was entered after a save, none after Cancel. Without a
// worked-out amount it answers none at once and shows nothing.
QFuture<std::optional<ScheduleEntered>> showEnterScheduledDialog(StateContainer& state, QWidget* over,
                                                                 const QString& categoryName,
                                                                 const QString& payeeName,
                                                                 const ScheduledTransaction& schedule,
                                                                 std::vector<HydratedSplitLine> lines,
                                                                 std::set<qint64> tagIds,
                                                                 const ScheduleWorkedOut& workedOut);

// The register's dialog opener, for the row actions: one object the
// register holds, which a test may replace.
class TransactionDialogOpener {
 public:
  virtual ~TransactionDialogOpener() = default;
  virtual QFuture<void> open(QWidget* over, qint64 accountId, std::optional<Transaction> existing,
                             std::optional<TransactionPrefill> prefill) = 0;
};

// The opener that shows TransactionDialog; `state` outlives it.
[[nodiscard]] std::unique_ptr<TransactionDialogOpener> transactionDialogOpener(StateContainer& state);

// The register's opener: New, Insert, Edit and Duplicate, and the cells
// that cannot be edited in place, all open the dialog through it.
extern const ComputedProvider<std::shared_ptr<TransactionDialogOpener>> registerDialogOpenerProvider;

}  // namespace pv
