// The short name the shell's tests give the destination ids in their tables.
#pragma once

#include "app/navigation/destination_ids.h"

namespace pv {

using D = DestinationId;

}  // namespace pv
