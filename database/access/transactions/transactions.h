// The row-level writes of `transactions` and its two child tables: adding and
// updating a transaction, replacing its split lines and tag links, its state,
// soft deletion and restore, and the children-cleared marks that tell the
// sync push that a transaction's lines or tags were emptied by an edit.
//
// Every write of `transactions` is a stamped write; the child rows are
// written plainly and their transaction re-stamped after them. Each operation
// has two forms: one over the caller's open transaction, and one that opens
// its own and returns a future. Failures throw (StateError for refusals,
// DatabaseError from SQLite).
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/engine/state_error.h"

namespace pv {

class AppDatabase;
class TableBase;
class TransactionContext;
struct SplitDraft;

// What addTransaction and updateTransaction write.
struct NewTransaction {
  qint64 accountId = 0;
  QDate date{};
  TransactionType type = TransactionType::withdrawal;
  Decimal amount{};
  std::optional<qint64> payeeId{};
  std::optional<qint64> categoryId{};
  QString number{};
  QString comment{};
  TransactionState state = TransactionState::uncleared;
  std::optional<qint64> transferAccountId{};
  std::optional<Decimal> transferAmount{};
  // Written by addTransaction only: the bank's and the aggregator's ids of
  // the row, and the receiving side's number and state of a transfer.
  std::optional<QString> fitid{};
  std::optional<QString> plaidTransactionId{};
  std::optional<QString> transferNumber{};
  std::optional<TransactionState> transferState{};
};

// The cash entry of an investment trade goes only with its trade.
class TradeCashEntryDeleteRefused : public StateError {
 public:
  explicit TradeCashEntryDeleteRefused(qint64 transactionId);
  [[nodiscard]] qint64 transactionId() const noexcept { return transactionId_; }

 private:
  qint64 transactionId_;
};

// Which sides of a transaction a state is written to.
struct TransactionStateSides {
  bool source = true;    // `state`
  bool transfer = false;  // `transfer_state`
};

// The setting that holds the children-cleared marks.
inline constexpr const char* kChildrenClearedSetting = "children.cleared";
// Kinds of a mark: split lines, tag links.
inline constexpr const char* kSplitsCleared = "s";
inline constexpr const char* kTagsCleared = "t";

// Transaction uid to the kinds of children emptied since its last push, in
// the order the setting holds them.
using ChildrenClearedMarks = std::vector<std::pair<QString, std::set<QString>>>;

// Refuses a transfer whose two accounts lie in different portfolios; passes
// any other type, a transfer without transfer account and unknown accounts.
void assertTransferWithinPortfolio(AppDatabase& db, TransactionContext& tx, const NewTransaction& row);

// The new row's id. Without `uid` the row gets a fresh random one.
qint64 addTransaction(AppDatabase& db, TransactionContext& tx, const NewTransaction& row,
                      const std::optional<QString>& uid = std::nullopt);
QFuture<qint64> addTransaction(AppDatabase& db, NewTransaction row, std::optional<QString> uid = std::nullopt);

// Overwrites the record's columns of the row, soft-deleted or not; uid,
// fitid, capture and feed ids and the transfer number stay.
void updateTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId, const NewTransaction& row);
QFuture<void> updateTransaction(AppDatabase& db, qint64 transactionId, NewTransaction row);

void replaceSplits(AppDatabase& db, TransactionContext& tx, qint64 transactionId, std::span<const SplitDraft> lines);
QFuture<void> replaceSplits(AppDatabase& db, qint64 transactionId, std::vector<SplitDraft> lines);

// One link per distinct tag id, in the given order.
void replaceTransactionTags(AppDatabase& db, TransactionContext& tx, qint64 transactionId,
                            std::span<const qint64> tagIds);
QFuture<void> replaceTransactionTags(AppDatabase& db, qint64 transactionId, std::vector<qint64> tagIds);

void setTransactionState(AppDatabase& db, TransactionContext& tx, qint64 transactionId, TransactionState state,
                         TransactionStateSides sides = {});
QFuture<void> setTransactionState(AppDatabase& db, qint64 transactionId, TransactionState state,
                                  TransactionStateSides sides = {});

// A fresh stamp in updated_at of one row (touchTransactions for many).
void touchTransactionUpdatedAt(AppDatabase& db, TransactionContext& tx, qint64 transactionId);

// Refuses the cash entry of a live trade, else soft-deletes.
void deleteTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId);
QFuture<void> deleteTransaction(AppDatabase& db, qint64 transactionId);
// Sets deleted_at only; lines, tags and attachments stay for a restore.
void softDeleteTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId);
void restoreTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId);
QFuture<void> restoreTransaction(AppDatabase& db, qint64 transactionId);

[[nodiscard]] bool isCashEntryOfATrade(AppDatabase& db, TransactionContext& tx, qint64 transactionId);
[[nodiscard]] QFuture<bool> isCashEntryOfATrade(AppDatabase& db, qint64 transactionId);

// The account's portfolio, soft-deleted or not; none without such account.
[[nodiscard]] std::optional<qint64> portfolioIdOfAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId);
[[nodiscard]] QFuture<std::optional<qint64>> portfolioIdOfAccount(AppDatabase& db, qint64 accountId);

// Whether both accounts exist and have one currency code (trimmed, upper
// case; "USD" for an account without currency or with a missing one).
[[nodiscard]] bool accountsShareCurrency(AppDatabase& db, TransactionContext& tx, qint64 firstAccountId,
                                         qint64 secondAccountId);
[[nodiscard]] QFuture<bool> accountsShareCurrency(AppDatabase& db, qint64 firstAccountId, qint64 secondAccountId);

// Row ids by uid in one table, soft-deleted rows included; uids not found
// are absent. `tableName` must name a table of the document with both
// columns (ArgumentValueError otherwise): only the schema's own name reaches
// the SQL.
[[nodiscard]] std::map<QString, qint64> idsByUid(AppDatabase& db, TransactionContext& tx, const TableBase& table,
                                                 std::span<const QString> uids);
[[nodiscard]] std::map<QString, qint64> idsByUid(AppDatabase& db, TransactionContext& tx, const QString& tableName,
                                                 std::span<const QString> uids);

// A malformed setting reads as no marks.
[[nodiscard]] ChildrenClearedMarks childrenClearedMarks(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<ChildrenClearedMarks> childrenClearedMarks(AppDatabase& db);
// Adds `kind` for the transaction's uid; nothing for a row without one.
void markChildrenCleared(AppDatabase& db, TransactionContext& tx, qint64 transactionId, const QString& kind);
void clearChildrenMarks(AppDatabase& db, TransactionContext& tx, std::span<const QString> uids);
QFuture<void> clearChildrenMarks(AppDatabase& db, QStringList uids);

}  // namespace pv
