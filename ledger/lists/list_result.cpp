#include "ledger/lists/list_result.h"

#include "core/resilience.h"

namespace pv {

ListResult refusedByFault(const std::exception_ptr& failure) {
  return ListRefused{classifyFault(failure).message()};
}

}  // namespace pv
