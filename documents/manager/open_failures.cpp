#include "documents/manager/open_failures.h"

#include "database/engine/database_error.h"
#include "documents/manager/chain_steps.h"

namespace pv {

bool isBusyOrLocked(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseError& failure) {
    return failure.primaryCode() == 5 /* SQLITE_BUSY */ || failure.primaryCode() == 6 /* SQLITE_LOCKED */;
  } catch (...) {
    return false;
  }
}

bool isAbandonedConnectionShape(const std::exception_ptr& error) { return chain::holds<DatabaseClosedError>(error); }

}  // namespace pv
