// The reader the transaction dialog and the register's row actions use to
// read one transaction back for editing. A state value so that a test can
// put a reader of its own in its place. UI thread only.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <functional>
#include <optional>

#include "app/state/state_fwd.h"
#include "database/access/transactions/transaction_reads.h"

namespace pv {

// Reads a transaction by id: none for a missing or deleted one; the future
// fails when the read fails. Its future finishes on the database worker.
using TransactionEditReader = std::function<QFuture<std::optional<HydratedTransaction>>(qint64 transactionId)>;

// readTransactionForEdit over the open document; without a document the
// reader's future fails.
extern const ComputedProvider<TransactionEditReader> transactionEditReaderProvider;

}  // namespace pv
