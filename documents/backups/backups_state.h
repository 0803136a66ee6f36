// The backups' values of the app-wide state graph. Declarations only;
// include the kinds' and types' headers where watched.
#pragma once

#include <memory>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class Clock;
class DocumentBackups;
struct BackupEntry;

// The moment of each backup.
extern const ComputedProvider<std::shared_ptr<Clock>> backupClockProvider;
// The service over the application-support directory.
extern const ComputedProvider<std::shared_ptr<DocumentBackups>> backupServiceProvider;
// Grows by one after every backup the document manager takes, for the
// lists on screen; lives for the whole run.
extern const SettableProvider<int> backupEpochProvider;
// The open document's backups (the default document's while no file is
// open), newest first; read again when the session or the epoch changes.
extern const FutureProvider<std::vector<BackupEntry>> backupsProvider;

void bumpBackupEpoch(StateContainer& container);

}  // namespace pv
