// The reads and writes of the payee tidy: the planner's inputs, the rows a
// tidy changes and the stamped updates that change them or put them back.
// Fixed statements; ids are bound, in lists of at most 500. Worker thread,
// inside the caller's transaction (the inputs: any task of the database).
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

struct PayeeTidyPayeeInput {
  qint64 id = 0;
  QString name{};
  qint64 useCount = 0;
};

struct PayeeTidyTransactionInput {
  qint64 id = 0;
  qint64 payeeId = 0;
  QString comment{};  // empty for none
};

// What the planner reads: the live active payees in id order with their live
// use counts, the live transactions with a payee in id order, and the legacy
// import's payload when stored.
struct PayeeTidyInputs {
  std::vector<PayeeTidyPayeeInput> payees{};
  std::vector<PayeeTidyTransactionInput> transactions{};
  std::optional<QString> legacyPayload{};
};
[[nodiscard]] PayeeTidyInputs readPayeeTidyInputs(Connection& connection);

struct PayeeTidyPayeeRow {
  qint64 id = 0;
  QString name{};
  bool isActive = true;
  std::optional<qint64> defaultCategoryId{};
  friend bool operator==(const PayeeTidyPayeeRow&, const PayeeTidyPayeeRow&) = default;
};

// Every payee row, deleted and inactive ones too, by id.
[[nodiscard]] std::map<qint64, PayeeTidyPayeeRow> payeeTidyPayeeRows(TransactionContext& tx);
// The name of every payee row, deleted and inactive ones too, by id: the
// tidy preview's member lines.
[[nodiscard]] std::map<qint64, QString> payeeNamesById(Connection& connection);

// Live categories by exact name; among namesakes the highest id.
[[nodiscard]] std::map<QString, qint64> liveCategoryIdsByName(TransactionContext& tx);

struct PayeeTidyTransactionRow {
  std::optional<qint64> payeeId{};
  QString comment{};  // empty for none
};

// The transactions of `ids` that exist, whatever their deletion state.
[[nodiscard]] std::map<qint64, PayeeTidyTransactionRow> payeeTidyTransactionRows(TransactionContext& tx,
                                                                                 std::span<const qint64> ids);

// A row's payee reference: row id and payee id.
struct PayeeReference {
  qint64 id = 0;
  qint64 payeeId = 0;
};

// Live scheduled transactions / learning rules whose payee is one of
// `payeeIds`, in id order.
[[nodiscard]] std::vector<PayeeReference> liveSchedulesOfPayees(TransactionContext& tx,
                                                                std::span<const qint64> payeeIds);
[[nodiscard]] std::vector<PayeeReference> liveLearningRulesOfPayees(TransactionContext& tx,
                                                                    std::span<const qint64> payeeIds);

// Of `payeeIds`, those with no payee row at all.
[[nodiscard]] std::vector<qint64> missingPayees(TransactionContext& tx, std::span<const qint64> payeeIds);

// One payee update: only the columns given are written.
struct PayeeTidyPayeeUpdate {
  qint64 id = 0;
  std::optional<QString> name{};
  std::optional<bool> isActive{};
  std::optional<std::optional<qint64>> defaultCategoryId{};  // an inner none clears it
};

// One stamped write on payees (every row stamped), one update per entry.
void writePayeeTidyPayees(AppDatabase& db, TransactionContext& tx, std::span<const PayeeTidyPayeeUpdate> updates);

struct PayeeTidyTransactionUpdate {
  qint64 id = 0;
  std::optional<std::optional<qint64>> payeeId{};
  std::optional<QString> comment{};
};

// One stamped write on transactions, one update per entry; the rows written.
qint64 writePayeeTidyTransactions(AppDatabase& db, TransactionContext& tx,
                                  std::span<const PayeeTidyTransactionUpdate> updates);

// A payee move of one row; with `onlyFrom` the row is written only while its
// payee still is that one.
struct PayeeMove {
  qint64 id = 0;
  std::optional<qint64> to{};
  std::optional<qint64> onlyFrom{};
};

// One stamped write on scheduled transactions / learning rules, one update
// per move; the rows written.
qint64 moveSchedulePayees(AppDatabase& db, TransactionContext& tx, std::span<const PayeeMove> moves);
qint64 moveLearningRulePayees(AppDatabase& db, TransactionContext& tx, std::span<const PayeeMove> moves);

}  // namespace pv
