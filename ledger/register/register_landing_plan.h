// Landing on one transaction in the register: the account it lands in, its
// line there as the register builds it, and the account's search and filters
// kept so that the line shows. Pure; the global search and the dashboard
// plan their landings through these. Any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "core/decimal.h"
#include "core/money.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/register/register_query.h"
#include "database/values/register/register_rows.h"

namespace pv {

// Its own account when in scope, else its transfer account.
[[nodiscard]] qint64 landingAccountId(const LedgerTransaction& transaction, const std::set<qint64>& scope);

struct RegisterLandingPlan {
  RegisterQuery query;
  bool turnOffHideReconciled = false;
  friend bool operator==(const RegisterLandingPlan&, const RegisterLandingPlan&) = default;
};

// Keeps each filter of `current` the row passes on its own, adds the search
// text when the row passes it too, else narrows to the row's day.
[[nodiscard]] RegisterLandingPlan planRegisterLanding(const RegisterQuery& current, bool hideReconciled,
                                                      const QString& searchText, const RegisterRow& row,
                                                      const NumberMarks& marks = {});

// The names a register row is built from.
struct LedgerNames {
  std::map<qint64, QString> accounts{};
  std::map<qint64, QString> payees{};
  std::map<qint64, QString> categories{};
  std::map<qint64, std::set<qint64>> splitCategoryIds{};
  std::map<qint64, std::vector<LedgerSplit>> splitLines{};  // by transaction, in list order
  std::map<qint64, std::vector<qint64>> tagIds{};           // in link order
  std::map<qint64, QString> tagNames{};
};

// The line of `transaction` in the register of `accountId` (its own or, for
// a transfer, its transfer account), as the register builds it;
// `formatAmount` writes the split summary's amounts and may be left empty
// when `names` has no split lines. Its balance is only its own net.
[[nodiscard]] RegisterRow registerRowOf(const LedgerTransaction& transaction, qint64 accountId,
                                        const LedgerNames& names,
                                        const std::function<QString(const Decimal&)>& formatAmount = {});

}  // namespace pv
