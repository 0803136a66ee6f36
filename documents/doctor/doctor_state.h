// The doctor's value of the app-wide state graph. Declarations only; include
// the kinds' and types' headers where watched.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_container.h"

namespace pv {

class AppDatabase;
class DoctorService;
class SyncRecordWire;
struct LegacyPlan;

// The legacy import's reading of a kept export for the doctor's schedule
// finders (LegacyPlanReader); empty here: start-up installs the import's.
extern const ComputedProvider<std::function<std::optional<LegacyPlan>(const QString&)>> legacyPlanReaderProvider;

// The legacy import's reader of whether an open document keeps its copy of
// the imported file (ImportCopyReader); empty here: start-up installs it.
extern const ComputedProvider<std::function<QFuture<bool>(AppDatabase&)>> importCopyReaderProvider;

// The sync push's reading and measuring of queued rows over an open
// document, for the doctor's oversize records; empty here: start-up installs
// the cloud's.
extern const ComputedProvider<std::function<std::shared_ptr<SyncRecordWire>(AppDatabase&)>> syncRecordWireProvider;

// The doctor of the open document, in the user's number marks; none while
// no database is open. Its legacy finders read through
// legacyPlanReaderProvider, its oversize records through
// syncRecordWireProvider. Another document or number format gives a new one.
extern const ComputedProvider<std::shared_ptr<DoctorService>> doctorServiceProvider;

}  // namespace pv
