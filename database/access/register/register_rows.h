// The lines of one account's register with their running balances, the
// account's totals by state and the lines of its coming bills. Pure, no
// input or output and no state between calls: the register, the reports,
// the archive's checks, the balance at the start of a day, the global search
// and the amount formulas all read an account through these, so they agree
// to the cent. Any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/schema/tag_color.h"

namespace pv {

struct LedgerSplit;
struct LedgerTransaction;
struct Transaction;
struct TransactionSplit;

struct RegisterTag {
  qint64 id = 0;
  QString name{};                      // "?" when the tag's name is missing
  quint32 color = kDefaultTagColor;  // ARGB
  friend bool operator==(const RegisterTag&, const RegisterTag&) = default;
};

// One line of the register. Amounts are magnitudes; the net is deposit
// minus withdrawal.
struct RegisterRow {
  qint64 id = 0;  // a transaction; minus a split line's id; or a bill row id
  QString number{};
  QDate date{};
  QString payee{};     // the payee's name or the transfer text
  QString category{};  // the category's name, "Split", or empty
  TransactionState state = TransactionState::uncleared;  // seen from this account
  Decimal withdrawal{};
  Decimal deposit{};
  Decimal balance{};  // after this line
  QString comment{};
  bool isTransfer = false;
  bool incoming = false;
  std::optional<QString> otherAccountName{};  // on transfer lines
  std::optional<qint64> payeeId{};
  std::optional<qint64> categoryId{};  // none on split transactions
  std::optional<qint64> otherAccountId{};
  std::optional<QString> splitTooltip{};
  std::vector<qint64> splitCategoryIds{};
  std::vector<qint64> tagIds{};  // in link order
  QString tagsText{};            // the tag names in link order, joined by ", "
  bool hasAttachment = false;
  std::vector<RegisterTag> tags{};  // by tag id ascending
  bool isBill = false;
  bool billNotWorkedOut = false;

  [[nodiscard]] Decimal net() const { return deposit - withdrawal; }
};

// The colour of the row's first tag that is not the default grey.
[[nodiscard]] std::optional<quint32> tagColorOf(const RegisterRow& row);

// The whole account's totals, whatever is hidden or filtered.
struct RegisterSummary {
  Decimal balance{};          // opening plus every line's net
  Decimal reconciledTotal{};  // opening plus the reconciled lines' net
  Decimal cleared{};
  Decimal imported{};
  Decimal uncleared{};
  friend bool operator==(const RegisterSummary&, const RegisterSummary&) = default;
};

// Lists handed between the register's stages are shared and never changed:
// a stage that gets the very list it had before skips its work.
using RegisterRowList = std::shared_ptr<const std::vector<RegisterRow>>;

struct RegisterData {
  RegisterRowList rows{};  // the transaction lines in register order
  RegisterSummary summary{};
  RegisterRowList bills{};  // the bill lines, in the order of the occurrences
};

// One coming occurrence of a schedule as the register shows it.
struct BillOccurrence {
  qint64 scheduleId = 0;
  bool isSplit = false;
  int lineIndex = 0;  // 1-based split line of another account's schedule; 0 otherwise
  QDate date{};
  Decimal withdrawal{};
  Decimal deposit{};
  bool isTransfer = false;
  bool incoming = false;
  std::optional<qint64> otherAccountId{};
  std::optional<qint64> payeeId{};
  std::optional<qint64> categoryId{};
  QString comment{};
  bool notWorkedOut = false;
  friend bool operator==(const BillOccurrence&, const BillOccurrence&) = default;
};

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

using IdNames = std::unordered_map<qint64, QString>;
using IdLists = std::unordered_map<qint64, std::vector<qint64>>;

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

// A line's two money columns in the account's register: an arriving
// transfer deposits its transfer amount, a transfer out withdraws, other
// rows by their type. Their difference is what the line adds to the
// running balance.
struct LineAmounts {
  Decimal deposit;
  Decimal withdrawal;
};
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
