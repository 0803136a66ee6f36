// The doctor's value of the app-wide state graph. Declarations only; include
// the kinds' and types' headers where watched.
#pragma once

#include <memory>

#include "app/state/state_container.h"

namespace pv {

class DoctorService;

// The doctor of the open document, in the user's number marks; none while
// no database is open. Another document or number format gives a new one.
extern const ComputedProvider<std::shared_ptr<DoctorService>> doctorServiceProvider;

}  // namespace pv
