// The values of the account form and of what its writes did: a new
// account, an edit, and the formulas a rename rewrote. The writes are in
// database/access/accounts/accounts.h.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

// A new account as the account form gives it.
struct NewAccount {
  QString name{};  // stored as passed, not trimmed
  Decimal initialBalance{};
  std::optional<qint64> groupId{};
  std::optional<qint64> currencyId{};  // none: the document's base currency, if any
  std::optional<qint64> bankId{};
  QString number{};
  bool isClosed = false;
  QString comment{};
  std::optional<Decimal> balanceLimit{};  // none: the column default "0"
  std::optional<Decimal> apr{};           // none: the column default "0"
  std::optional<QString> loginUrl{};
  std::optional<AccountType> accountType{};
};

// Every field of the account form; the three ids may be none.
struct AccountEdit {
  QString name{};
  Decimal initialBalance{};
  std::optional<qint64> groupId{};
  std::optional<qint64> currencyId{};
  std::optional<qint64> bankId{};
  QString number{};
  bool isClosed = false;
  QString comment{};
  Decimal balanceLimit{};
  Decimal apr{};
  // Outer none: left as stored; a value, none included, is written.
  std::optional<std::optional<QString>> loginUrl{};
  std::optional<std::optional<AccountType>> accountType{};
};

// One schedule whose formulas a rename rewrote: the stored texts before and
// after (an expression the rename did not change is the same in both).
struct FormulaTexts {
  qint64 scheduleId = 0;
  std::optional<QString> oldAmountExpression{};
  std::optional<QString> oldTransferAmountExpression{};
  std::optional<QString> newAmountExpression{};
  std::optional<QString> newTransferAmountExpression{};
  friend bool operator==(const FormulaTexts&, const FormulaTexts&) = default;
};

// What a rename did to the formulas, kept by the caller while it offers the
// undo.
struct AccountRenameFormulas {
  qint64 accountId = 0;
  QString oldName{};
  QString newName{};
  std::vector<FormulaTexts> formulas{};  // in schedule id order; empty when held
  int liveCount = 0;                     // soft-deleted schedules are rewritten, not counted
  bool nameHasQuote = false;             // a formula cannot hold the new name: nothing rewritten
  friend bool operator==(const AccountRenameFormulas&, const AccountRenameFormulas&) = default;
};

// What updateAccount did.
struct AccountUpdate {
  bool found = false;  // false: no row has the id, and nothing was written
  std::optional<AccountRenameFormulas> rename{};  // a rename that rewrote (or would have rewritten) formulas
};

// What an account about to be written names that is gone.
enum class MissingAccountReference { kNone, kGroup, kBank, kCurrency };

}  // namespace pv
