// The doctor's value of the app-wide state graph. Declarations only; include
// the kinds' and types' headers where watched.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_container.h"

namespace pv {

class DoctorService;
struct LegacyPlan;

// The legacy import's reading of a kept export for the doctor's schedule
// finders (LegacyPlanReader); empty here: start-up installs the import's.
extern const ComputedProvider<std::function<std::optional<LegacyPlan>(const QString&)>> legacyPlanReaderProvider;

// The doctor of the open document, in the user's number marks; none while
// no database is open. Its legacy finders read through
// legacyPlanReaderProvider. Another document or number format gives a new one.
extern const ComputedProvider<std::shared_ptr<DoctorService>> doctorServiceProvider;

}  // namespace pv
