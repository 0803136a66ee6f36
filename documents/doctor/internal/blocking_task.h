// The doctor's pre-repair backup, a blocking step of its pool work (which
// runs through runOnPool, core/pool_task.h), and the threads of the work that
// waits for the import stash's clean-up.
#pragma once

class QThreadPool;

namespace pv {

class AppDatabase;
struct PreRepairBackup;

namespace internal {

// Pool thread: the "pre-repair" backup of the document. Throws
// RepairBackupFailedException when none could be made.
void backUpBeforeRepair(AppDatabase& db, const PreRepairBackup& backup);

// For the repairs, which wait for the import stash's clean-up: its last step
// may need the global pool (on one core, its only thread).
QThreadPool* repairPool();

}  // namespace internal
}  // namespace pv
