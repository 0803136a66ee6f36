// The register after a few transactions changed, from the last build: the
// lines before the first change are kept, the later ones carry the change
// of the net into their balances, and every untouched line keeps its texts.
// Equal to a full buildRegister over the changed list. Pure; any thread.
#pragma once

#include <optional>
#include <vector>

#include "database/access/register/register_rows.h"
#include "database/tables/transactions_table.h"

namespace pv {

// One transaction of the register's list as it was and as it is now: an
// insert has no `before`, a delete no `after`.
struct RegisterChange {
  std::optional<Transaction> before{};
  std::optional<Transaction> after{};
};

// `last` was built by buildRegister (or this) with the same opening balance,
// account and inputs, but for the changes; a transaction whose texts changed
// through the inputs (a tag, a tooltip) counts as changed. No change gives
// `last` itself.
[[nodiscard]] RegisterData updateRegister(const RegisterData& last, const Decimal& openingBalance,
                                          const std::vector<RegisterChange>& changes, qint64 accountId,
                                          const RegisterInputs& inputs = {});

}  // namespace pv
