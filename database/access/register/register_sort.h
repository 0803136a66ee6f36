// The pure sorting of register lines by the register's sort
// (database/values/register/register_sort.h). Sorting never touches the
// running balances. Any thread.
#pragma once

#include <QString>

#include <cstddef>
#include <vector>

#include "core/decimal.h"
#include "database/values/register/register_lines.h"
#include "database/values/register/register_rows.h"
#include "database/values/register/register_sort.h"

namespace pv {

// The key check numbers sort by: empty ones first, then numbers by value,
// then other texts, lower-cased.
struct RegisterNumberKey {
  int kind = 0;  // 0 empty, 1 number of up to 15 digits, 2 other text
  Decimal value{};
  QString text{};  // lower-cased, for other texts
};
[[nodiscard]] RegisterNumberKey registerNumberKey(const QString& number);
[[nodiscard]] int compareNumberKeys(const RegisterNumberKey& a, const RegisterNumberKey& b);

// The lines in the sort's order, by the field's key, then date, then id;
// descending is the exact reverse. The lines are not copied: the result
// sees `rows` through the sorted indices, or is `rows` itself when the sort
// is chronological. A field outside the ten orders by date and id alone.
[[nodiscard]] RegisterLines sortRegisterRows(const RegisterRowList& rows, const RegisterSort& sort);
// The order alone: the indices of `rows` in the sort's order. Each distinct
// key is made once; the lines are then sorted by its rank, date and id.
[[nodiscard]] std::vector<std::size_t> registerSortOrder(const std::vector<RegisterRow>& rows,
                                                         const RegisterSort& sort);

}  // namespace pv
