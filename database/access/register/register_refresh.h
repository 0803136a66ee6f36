// One account's register kept between builds with what it was built from:
// given the list and the inputs again (a watch re-sent them after a write),
// the next register comes from the last one through updateRegister, with
// only the transactions changed, added, removed or given other texts by the
// inputs; a change of the opening balance, the hidden reconciled lines, the
// words, the bills or the account builds afresh. Equal to buildRegister
// over the same list and inputs. Pure; one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "database/access/register/register_rows.h"
#include "database/tables/transactions_table.h"

namespace pv {

class RegisterRefresh {
 public:
  // `transactions` as for buildRegister. The inputs' texts must outlive
  // the next refresh.
  const RegisterData& refresh(const Decimal& openingBalance, const std::vector<Transaction>& transactions,
                              qint64 accountId, RegisterInputs inputs);
  // The same, keeping the shared list itself rather than a copy of it; the
  // very list of the last refresh has no changes of its own.
  const RegisterData& refresh(const Decimal& openingBalance,
                              std::shared_ptr<const std::vector<Transaction>> transactions, qint64 accountId,
                              RegisterInputs inputs);
  // How many lines the last refresh worked on: the changed ones, or all of
  // them when it built afresh.
  [[nodiscard]] std::size_t lastWorked() const noexcept { return lastWorked_; }
  void reset() { last_.reset(); }

 private:
  struct Last {
    Decimal openingBalance;
    qint64 accountId = 0;
    std::shared_ptr<const std::vector<Transaction>> transactions;
    RegisterInputs inputs;
    RegisterData data;
  };
  std::optional<Last> last_;
  std::size_t lastWorked_ = 0;
};

}  // namespace pv
