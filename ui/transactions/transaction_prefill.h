// Moved to ledger/editing/; kept for the schedule screens, which include it
// from here until they are next touched.
#pragma once

#include "ledger/editing/transaction_prefill.h"
