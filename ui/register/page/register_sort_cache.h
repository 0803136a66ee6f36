// The last sorting of a list of register lines: the very same list under
// the same sort gives the very same result, so the grid skips its work;
// date ascending gives the list itself. UI thread only.
#pragma once

#include "database/access/register/register_sort.h"

namespace pv {

class RegisterSortCache {
 public:
  [[nodiscard]] RegisterRowList sorted(const RegisterRowList& rows, const RegisterSort& sort) {
    if (sort.isChronological() || !rows) return rows;
    if (rows == input_ && sort == sort_ && result_) return result_;
    input_ = rows;
    sort_ = sort;
    result_ = sortRegisterRows(*rows, sort);
    return result_;
  }

 private:
  RegisterRowList input_;
  RegisterSort sort_;
  RegisterRowList result_;
};

}  // namespace pv
