// The lines of one account's register with their running balances, the
// account's totals by state and the lines of its coming bills. Pure, no
// input or output and no state between calls: the register, the reports,
// the archive's checks, the balance at the start of a day, the global search
// and the amount formulas all read an account through these, so they agree
// to the cent. Any thread. The lines and totals themselves are values
// (database/values/register/register_rows.h).
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/decimal.h"
#include "database/values/register/register_rows.h"

namespace pv {

struct LedgerSplit;
struct LedgerTransaction;
struct Transaction;
struct TransactionSplit;

// The colour of the row's first tag that is not the default grey.
[[nodiscard]] std::optional<quint32> tagColorOf(const RegisterRow& row);

// A bill line's id: 2^32, the schedule × 2^22, the days since 0001-01-01 and
// the line (0..63) × 2^50. Transaction ids stay below 2^32.
[[nodiscard]] qint64 billRowId(qint64 scheduleId, QDate day, int lineIndex);
[[nodiscard]] bool isBillRowId(qint64 rowId);
// The schedule of a bill line's id; holds for schedule ids below 2^28.
[[nodiscard]] qint64 scheduleIdOfBillRow(qint64 rowId);

// The catalogue's words the register's lines are made of.
class RegisterTexts {
 public:
  virtual ~RegisterTexts() = default;
  [[nodiscard]] virtual QString transferFrom(const QString& account) const = 0;  // "Transfer from {account}"
  [[nodiscard]] virtual QString transferTo(const QString& account) const = 0;    // "Transfer to {account}"
  [[nodiscard]] virtual QString splitLineTransfer(const QString& account) const = 0;  // "Transfer → {account}"
};

// The English words, for callers without a catalogue.
[[nodiscard]] const RegisterTexts& englishRegisterTexts();

// What the lines show besides the transactions; every member may be left
// empty (callers that need only balances leave them all).
struct RegisterInputs {
  IdNames payeeNames{};
  IdNames categoryNames{};
  IdNames accountNames{};
  IdNames splitTooltips{};  // by transaction id
  IdLists splitCategoryIds{};
  IdLists tagsByTransaction{};  // tag ids in link order
  IdNames tagNameById{};
  std::unordered_map<qint64, quint32> tagColorById{};
  std::unordered_set<qint64> attachmentTransactionIds{};
  bool hideReconciled = false;
  std::vector<BillOccurrence> bills{};  // in display order
  const RegisterTexts* texts = nullptr;  // none: English
};

// `transactions`: the account's own, the transfers touching it on either
// side and the lines of incomingSplitTransfers, in any order. A transfer
// whose `accountId` is not `accountId` is read as arriving in it.
[[nodiscard]] RegisterData buildRegister(const Decimal& openingBalance, const std::vector<Transaction>& transactions,
                                         qint64 accountId, const RegisterInputs& inputs = {});

// A line's two money columns in the account's register.
[[nodiscard]] LineAmounts lineAmountsOf(const Transaction& transaction, qint64 accountId);
[[nodiscard]] LineAmounts lineAmountsOf(const LedgerTransaction& transaction, qint64 accountId);

// One synthetic incoming transfer per split line of another account's
// transaction (a parent found in `parents` by id) that transfers into
// `accountId`, in the order of the lines. Pass live parents only.
[[nodiscard]] std::vector<Transaction> incomingSplitTransfers(
    const std::vector<TransactionSplit>& splits, const std::map<qint64, Transaction>& parents, qint64 accountId);
[[nodiscard]] std::vector<Transaction> incomingSplitTransfers(
    const std::vector<LedgerSplit>& splits, const std::map<qint64, Transaction>& parents, qint64 accountId);

// The tooltip of a split transaction: one line per split line, in order.
[[nodiscard]] QString splitTooltipText(const std::vector<TransactionSplit>& lines, const IdNames& accountNames,
                                       const IdNames& categoryNames,
                                       const std::function<QString(const Decimal&)>& formatAmount,
                                       const RegisterTexts& texts = englishRegisterTexts());
[[nodiscard]] QString splitTooltipText(const std::vector<LedgerSplit>& lines, const IdNames& accountNames,
                                       const IdNames& categoryNames,
                                       const std::function<QString(const Decimal&)>& formatAmount,
                                       const RegisterTexts& texts = englishRegisterTexts());

}  // namespace pv
