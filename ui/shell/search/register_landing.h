// Landing the register on a transaction picked in the global search: the
// account, its filters and its hide-reconciled choice.
#pragma once

#include <QString>

#include "ui/shell/search/search_model.h"

namespace pv {

// The register's state the landing reads and writes, per account.
class RegisterLandingTarget {
 public:
  virtual ~RegisterLandingTarget() = default;
  [[nodiscard]] virtual RegisterQuery registerQuery(qint64 accountId) const = 0;
  [[nodiscard]] virtual bool hideReconciled(qint64 accountId) const = 0;
  virtual void selectAccount(qint64 accountId) = 0;
  // Stored as the user's choice.
  virtual void turnOffHideReconciled(qint64 accountId) = 0;
  virtual void setRegisterQuery(qint64 accountId, const RegisterQuery& query) = 0;
  virtual void showMessage(const QString& text) = 0;
};

// "Hide reconciled turned off for {account}, so the chosen transaction shows."
[[nodiscard]] QString hideReconciledOffMessage(const QString& account);

// `typedQuery` is the query as typed; it is trimmed and keeps its case.
void landOnTransaction(RegisterLandingTarget& target, const LedgerTransaction& transaction, const SearchLedger& ledger,
                       const QString& typedQuery, const NumberMarks& marks);

}  // namespace pv
