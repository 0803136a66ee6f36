// The document manager's side of the year-end archive: the plan, and the run
// that writes the archive and then removes what it holds. Its futures finish
// on the application's thread.
#pragma once

#include <QDate>
#include <QFuture>

class QString;

namespace pv {

class ManagerPort;
struct ArchiveOutcome;
struct ArchivePlan;

// As DocumentManager::planArchiveOfActive and DocumentManager::archiveUpTo.
[[nodiscard]] QFuture<ArchivePlan> planSessionArchive(ManagerPort& port, QDate cutOff);
[[nodiscard]] QFuture<ArchiveOutcome> archiveSession(ManagerPort& port, const QString& target, bool removeArchived,
                                                     QDate cutOff);

}  // namespace pv
