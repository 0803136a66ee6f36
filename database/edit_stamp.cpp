#include "database/edit_stamp.h"

#include "database/database.h"

namespace pv {

// The stamp rule and the stamped writes are filled in with the edit stamps.

}  // namespace pv
