// The doctor's pre-repair backup, a blocking step of its pool work (which
// runs through runOnPool, core/pool_task.h).
#pragma once

namespace pv {

class AppDatabase;
struct PreRepairBackup;

namespace internal {

// Pool thread: the "pre-repair" backup of the document. Throws
// RepairBackupFailedException when none could be made.
void backUpBeforeRepair(AppDatabase& db, const PreRepairBackup& backup);

}  // namespace internal
}  // namespace pv
