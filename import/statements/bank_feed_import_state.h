// The statement import's value of the app-wide state graph. Declarations
// only; include bank_feed_import_service.h where it is used.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class BankFeedImportService;

// The writer of the open document; none while no database is open. Another
// document gives a new one.
extern const ComputedProvider<std::shared_ptr<BankFeedImportService>> bankFeedImportServiceProvider;

}  // namespace pv
