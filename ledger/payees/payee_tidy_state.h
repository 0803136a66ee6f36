// The payee tidy's value of the app-wide state graph. Declarations only;
// include payee_tidy_service.h where it is used.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class PayeeTidyService;

// The tidy of the open document; none while no database is open. Another
// document gives a new one.
extern const ComputedProvider<std::shared_ptr<PayeeTidyService>> payeeTidyServiceProvider;

}  // namespace pv
