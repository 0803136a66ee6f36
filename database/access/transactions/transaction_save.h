// The one save of a transaction as the user sees it, new or edited: payee
// and category by name or kept by id, split lines as typed, tag links and,
// for a transfer, the receiving account and amount. Names resolve first,
// each get-or-create in a transaction of its own (they stay when the save
// is refused or fails); then the row, its lines, its tags and the receiving
// side's state are written in one transaction. Input problems are a
// TransactionSaveRefused result; database faults and the row writes'
// refusals (a transfer across portfolios) are exceptions. Inside a caller's
// transaction everything joins it.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "core/money.h"
#include "database/tables/transactions_table.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// An id written as it is (none clears the reference).
struct KeepRef {
  std::optional<qint64> id{};
  friend bool operator==(const KeepRef&, const KeepRef&) = default;
};
// A name resolved at the save; a blank name gives no reference.
struct NamedRef {
  QString name{};
  friend bool operator==(const NamedRef&, const NamedRef&) = default;
};
using RefChoice = std::variant<KeepRef, NamedRef>;

// One split line as typed.
struct SplitLineInput {
  QString categoryName{};
  QString amountText{};
  // Set for a line that moves money to another account; the category name
  // is then not looked at.
  std::optional<qint64> transferAccountId{};
  QString comment{};
  friend bool operator==(const SplitLineInput&, const SplitLineInput&) = default;
};

struct KeepSplits {
  friend bool operator==(KeepSplits, KeepSplits) = default;
};
struct ClearSplits {
  friend bool operator==(ClearSplits, ClearSplits) = default;
};
struct ReplaceSplits {
  std::vector<SplitLineInput> lines{};
  friend bool operator==(const ReplaceSplits&, const ReplaceSplits&) = default;
};
using SplitsChange = std::variant<KeepSplits, ClearSplits, ReplaceSplits>;

// The fields copyWith replaces; absent ones are copied.
struct TransactionSaveChanges {
  std::optional<QDate> date{};
  std::optional<Decimal> amount{};
  std::optional<QString> number{};
  std::optional<QString> comment{};
  std::optional<TransactionState> state{};
  std::optional<RefChoice> payee{};
  std::optional<RefChoice> category{};
};

struct TransactionSaveInput {
  // The stored row being edited; none for a new transaction.
  std::optional<Transaction> existing{};
  // The source account: for a stored transfer always the row's account,
  // also when it is edited from the receiving one.
  qint64 accountId = 0;
  QDate date{};
  TransactionType type = TransactionType::withdrawal;
  // Written with the sign given.
  Decimal amount{};
  QString number{};
  QString comment{};
  // The state of the side being edited.
  TransactionState state = TransactionState::uncleared;
  // Only for a transfer edited from its receiving side: the source side's
  // state (`state` is then the receiving side's).
  std::optional<TransactionState> sourceState{};
  // Transfers only.
  std::optional<qint64> transferAccountId{};
  std::optional<Decimal> transferAmount{};
  RefChoice payee = KeepRef{};
  RefChoice category = KeepRef{};
  SplitsChange splits = KeepSplits{};
  // None keeps the tag links; a set, also an empty one, replaces them.
  std::optional<std::set<qint64>> tagIds{};
  // The uid of a new row; ignored when editing.
  std::optional<QString> uid{};

  // The input that rewrites `row` unchanged as seen from `viewingAccountId`.
  [[nodiscard]] static TransactionSaveInput fromExisting(const Transaction& row, qint64 viewingAccountId);
  [[nodiscard]] TransactionSaveInput copyWith(const TransactionSaveChanges& changes) const;
};

enum class TransactionSaveProblem { splitLineAmount, noSplitLines, splitTotal };

// "TransactionSaveProblem." and the value's name.
[[nodiscard]] QString textFormOf(TransactionSaveProblem problem);

struct TransactionSaved {
  qint64 id = 0;
  friend bool operator==(const TransactionSaved&, const TransactionSaved&) = default;
};

struct TransactionSaveRefused {
  TransactionSaveProblem problem = TransactionSaveProblem::splitLineAmount;
  // Filled for splitTotal only: the lines' total and the amount, in the
  // source account's money style.
  QString totalText{};
  QString amountText{};

  // The English words of the refusal.
  [[nodiscard]] QString message() const;
  friend bool operator==(const TransactionSaveRefused&, const TransactionSaveRefused&) = default;
};

using TransactionSaveResult = std::variant<TransactionSaved, TransactionSaveRefused>;

struct TransactionSaveOptions {
  // Split-line amounts are read and refusal texts written in these; none
  // reads leniently (point decimal) and writes "." and ",".
  std::optional<NumberMarks> marks{};
};

TransactionSaveResult saveTransaction(AppDatabase& db, TransactionContext& tx, const TransactionSaveInput& input,
                                      const TransactionSaveOptions& options = {});
[[nodiscard]] QFuture<TransactionSaveResult> saveTransaction(AppDatabase& db, TransactionSaveInput input,
                                                             TransactionSaveOptions options = {});

}  // namespace pv
