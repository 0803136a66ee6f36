// Pairs the statements of an OFX download with local accounts by account
// number, and names and types the accounts made for the unpaired ones. Pure
// values and functions; safe on any thread.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "core/enums.h"
#include "import/statements/ofx_parser.h"

namespace pv {

struct NewAccount;

// A local account offered for matching.
struct LocalAccountRef {
  qint64 id = 0;
  std::optional<QString> number{};

  friend bool operator==(const LocalAccountRef&, const LocalAccountRef&) = default;
};

struct OfxAccountMatch {
  OfxStatement statement;
  std::optional<qint64> localAccountId{};  // none: no local account matched

  friend bool operator==(const OfxAccountMatch&, const OfxAccountMatch&) = default;
};

// One match per statement, in order: the first account, in the given order,
// whose number equals the statement's account id exactly. A statement
// without an account id matches nothing.
[[nodiscard]] std::vector<OfxAccountMatch> matchOfxAccounts(const QList<OfxStatement>& statements,
                                                            const std::vector<LocalAccountRef>& accounts);

// The type of an account made for a statement; none for types it does not
// know.
[[nodiscard]] std::optional<AccountType> accountTypeFromOfx(const QString& accountType, bool isCreditCard);

// The account made for the `position`th statement (from 1): no opening
// balance, the statement's number and type, and a name from its id and type.
[[nodiscard]] NewAccount newAccountForStatement(const OfxStatement& statement, int position);

}  // namespace pv
