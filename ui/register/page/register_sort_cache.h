// The last sorting of a list of register lines: the very same list under
// the same sort gives the very same lines, so the grid skips its work;
// date ascending gives the list itself. UI thread only.
#pragma once

#include "database/values/register/register_sort.h"

namespace pv {

class RegisterSortCache {
 public:
  [[nodiscard]] RegisterLines sorted(const RegisterRowList& rows, const RegisterSort& sort) {
    if (sort.isChronological() || !rows) return RegisterLines(rows);
    if (rows == input_ && sort == sort_ && result_) return result_;
    input_ = rows;
    sort_ = sort;
    result_ = sortRegisterRows(rows, sort);
    return result_;
  }

 private:
  RegisterRowList input_;
  RegisterSort sort_;
  RegisterLines result_;
};

}  // namespace pv
