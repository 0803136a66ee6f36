// The watched lists of the ledger that the register, the search, the
// accounts and the list screens read: each follows the open document (loading
// while none is open) and is dropped when nothing watches it. UI thread only.
#pragma once

#include <QtGlobal>

#include <set>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class StreamProvider;
template <class T>
class SharedRows;
struct BalanceCheckpoint;
struct Category;
struct Payee;
struct LedgerTransaction;
struct Transaction;
struct LedgerSplit;
struct LedgerTagLink;

// Live payees by name.
extern const StreamProvider<std::vector<Payee>> payeesStreamProvider;
// Every live transaction.
extern const StreamProvider<SharedRows<LedgerTransaction>> allTransactionsStreamProvider;
// Every split line.
extern const StreamProvider<std::vector<LedgerSplit>> splitsStreamProvider;
// Every transaction-tag link.
extern const StreamProvider<std::vector<LedgerTagLink>> transactionTagsStreamProvider;
// The transactions with a live attachment.
extern const StreamProvider<std::set<qint64>> transactionIdsWithAttachmentStreamProvider;
// The payees that live transactions use.
extern const StreamProvider<std::set<qint64>> payeeIdsInUseProvider;

// Of the active portfolio or of none, by name: categories, active payees,
// and payees active or not.
extern const StreamProvider<std::vector<Category>> scopedCategoriesProvider;
extern const StreamProvider<std::vector<Payee>> scopedPayeesProvider;
extern const StreamProvider<std::vector<Payee>> scopedAllPayeesProvider;

// By account id. The account's live transactions on either side, by date.
extern const Family<qint64, StreamProvider<std::vector<Transaction>>> accountTransactionsProvider;
// The same within the register's window (registerWindowPolicyProvider).
extern const Family<qint64, StreamProvider<std::vector<Transaction>>> windowedAccountTransactionsProvider;
// The account's live balance checkpoints.
extern const Family<qint64, StreamProvider<std::vector<BalanceCheckpoint>>> checkpointsForAccountProvider;
// Live transactions with a split line into the account, once per such line.
extern const Family<qint64, StreamProvider<std::vector<Transaction>>> incomingTransferParentsProvider;

}  // namespace pv
