#include "ledger/register/register_duplicate_number.h"

#include <QCoreApplication>

#include "app/preferences/document_preferences.h"
#include "core/future_watch.h"
#include "database/access/transactions/check_number.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"

namespace pv {

QFuture<std::optional<QString>> duplicateNumberToAsk(AppDatabase& db, qint64 transactionId,
                                                     const QString& typedNumber) {
  const QString number = typedNumber.trimmed();
  AppDatabase* database = &db;
  // Whether the number is questioned at all: a row gone meanwhile saves
  // (and is then told apart by the commit).
  QFuture<bool> questioned = db.transaction<bool>([database, transactionId, number](TransactionContext& tx) {
    const std::optional<HydratedTransaction> stored = readTransactionForEdit(*database, tx, transactionId);
    if (!stored) return false;
    const Transaction& row = stored->transaction;
    return shouldAskDuplicateCheckNumber(*database, tx, row.accountId, transactionId, number, row.number);
  });
  return continueOn(QCoreApplication::instance(), questioned,
                    [database, number](const QFuture<bool>& ended) -> QFuture<std::optional<QString>> {
                      if (!ended.result()) {  // a failed read fails the answer
                        return QtFuture::makeReadyFuture(std::optional<QString>());
                      }
                      return continueOn(QCoreApplication::instance(), duplicateCheckWarningEnabled(*database),
                                        [number](const QFuture<bool>& warning) -> std::optional<QString> {
                                          if (!warning.result()) return std::nullopt;
                                          return number;
                                        });
                    });
}

}  // namespace pv
