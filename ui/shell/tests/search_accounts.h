// An account row with just an id and a name, for the search tests' ledgers.
#pragma once

#include "database/tables/accounts_table.h"

namespace pv::testsupport {

inline Account namedAccount(qint64 id, const QString& name) {
  Account row;
  row.id = id;
  row.name = name;
  return row;
}

}  // namespace pv::testsupport
