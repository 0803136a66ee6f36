// The pure matching of register rows against one account's search text and
// filters (database/values/register/register_query.h). Any thread.
#pragma once

#include "database/values/register/register_query.h"
#include "database/values/register/register_rows.h"

namespace pv {

struct NumberMarks;

// An empty query examines no row and gives the very list it was given. A
// row passes a query exactly when a one-row list of it does. `marks` reads
// the search text as an amount.
[[nodiscard]] RegisterQueryResult applyRegisterQuery(const RegisterRowList& rows, const RegisterQuery& query,
                                                     const NumberMarks& marks);

}  // namespace pv
