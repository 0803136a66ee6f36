// The open document's ledger-wide choices (the active portfolio, the fiscal
// year, how far ahead bills show, the warnings already seen) and the clock
// the register counts from.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class ActivePortfolio;
class Clock;
class DuplicateCheckWarning;
class FiscalYearController;
class FutureBillsController;
class WholeLedgerDisclosureSeen;

extern const ControllerProvider<ActivePortfolio> activePortfolioProvider;
extern const ControllerProvider<FiscalYearController> fiscalYearStartProvider;
extern const ControllerProvider<FutureBillsController> futureBillsMonthsProvider;
extern const ControllerProvider<DuplicateCheckWarning> duplicateCheckWarningProvider;
extern const ControllerProvider<WholeLedgerDisclosureSeen> wholeLedgerDisclosureSeenProvider;
// The clock the register's future bills count from: the system clock.
extern const ComputedProvider<std::shared_ptr<Clock>> registerClockProvider;

}  // namespace pv
