#include "app/state/ledger_streams.h"

#include "app/preferences/document_preferences.h"
#include "app/state/ledger_values.h"
#include "app/state/register_window.h"
#include "app/state/stream_value.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

template <class T>
StreamProvider<T> portfolioStreamWhileWatched(const char* name, Watch<T> (*watch)(AppDatabase&, qint64)) {
  return documentStream<T>(
      QString::fromLatin1(name),
      [watch](Ref& ref, AppDatabase& db) { return watch(db, ref.watch(activePortfolioProvider)); },
      Lifetime::whileWatched);
}

template <class T>
Family<qint64, StreamProvider<T>> accountStream(const char* name,
                                                std::function<Watch<T>(Ref&, AppDatabase&, qint64)> watch) {
  const QString named = QString::fromLatin1(name);
  return Family<qint64, StreamProvider<T>>(
      named, [](qint64 accountId) { return QString::number(accountId); },
      [named, watch](qint64 accountId) {
        return documentStream<T>(
            named, [watch, accountId](Ref& ref, AppDatabase& db) { return watch(ref, db, accountId); },
            Lifetime::whileWatched);
      });
}

}  // namespace

const StreamProvider<std::vector<Payee>> payeesStreamProvider =
    documentStream("payeesStreamProvider", &watchPayees, Lifetime::whileWatched);
const StreamProvider<SharedRows<LedgerTransaction>> allTransactionsStreamProvider =
    documentStream("allTransactionsStreamProvider", &watchAllTransactions, Lifetime::whileWatched);
const StreamProvider<std::vector<LedgerSplit>> splitsStreamProvider =
    documentStream("splitsStreamProvider", &watchSplits, Lifetime::whileWatched);
const StreamProvider<std::vector<LedgerTagLink>> transactionTagsStreamProvider =
    documentStream("transactionTagsStreamProvider", &watchTransactionTags, Lifetime::whileWatched);
const StreamProvider<std::set<qint64>> transactionIdsWithAttachmentStreamProvider = documentStream(
    "transactionIdsWithAttachmentStreamProvider", &watchTransactionIdsWithAttachment, Lifetime::whileWatched);
const StreamProvider<std::set<qint64>> payeeIdsInUseProvider =
    documentStream("payeeIdsInUseProvider", &watchPayeeIdsInUse, Lifetime::whileWatched);

const StreamProvider<std::vector<Category>> scopedCategoriesProvider =
    portfolioStreamWhileWatched("scopedCategoriesProvider", &watchCategoriesInPortfolio);
const StreamProvider<std::vector<Payee>> scopedPayeesProvider =
    portfolioStreamWhileWatched("scopedPayeesProvider", &watchPayeesInPortfolio);
const StreamProvider<std::vector<Payee>> scopedAllPayeesProvider =
    portfolioStreamWhileWatched("scopedAllPayeesProvider", &watchAllPayeesInPortfolio);

const Family<qint64, StreamProvider<std::vector<Transaction>>> accountTransactionsProvider =
    accountStream<std::vector<Transaction>>("accountTransactionsProvider", [](Ref&, AppDatabase& db, qint64 id) {
      return watchTransactionsForAccount(db, id);
    });
const Family<qint64, StreamProvider<std::vector<Transaction>>> windowedAccountTransactionsProvider =
    accountStream<std::vector<Transaction>>(
        "windowedAccountTransactionsProvider", [](Ref& ref, AppDatabase& db, qint64 id) {
          return watchTransactionsForAccountWindowed(db, id, ref.watch(registerWindowPolicyProvider).since);
        });
const Family<qint64, StreamProvider<std::vector<BalanceCheckpoint>>> checkpointsForAccountProvider =
    accountStream<std::vector<BalanceCheckpoint>>(
        "checkpointsForAccountProvider",
        [](Ref&, AppDatabase& db, qint64 id) { return watchCheckpointsForAccount(db, id); });
const Family<qint64, StreamProvider<std::vector<Transaction>>> incomingTransferParentsProvider =
    accountStream<std::vector<Transaction>>(
        "incomingTransferParentsProvider",
        [](Ref&, AppDatabase& db, qint64 id) { return watchIncomingTransferParents(db, id); });

}  // namespace pv
