// The document manager's side of the year-end archive.
#include "database/database.h"
#include "documents/archive/archive_writer.h"
#include "documents/manager/document_manager.h"

namespace pv {

QFuture<ArchivePlan> DocumentManager::planArchiveOfActive(QDate cutOff) {
  const std::shared_ptr<AppDatabase> db = state().database;
  if (!db) {
    return QtFuture::makeExceptionalFuture<ArchivePlan>(
        std::make_exception_ptr(ArchiveFailure(QStringLiteral("the document was closed"))));
  }
  return planArchive(*db, cutOff);
}

}  // namespace pv
