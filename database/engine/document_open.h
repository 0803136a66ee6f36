// The open of a document file on its worker thread, in order: the version
// probe and pre-open backup, the connection with its key statement and
// hardening, then `migrate` on that connection before any other statement.
#pragma once

#include <QString>

#include <functional>

namespace pv {

class BackupService;
class Connection;
class DocumentKey;
class ImportStashScrub;

// The probe's own connection is closed before the returned one opens. A
// failing step throws its error; nothing later runs.
[[nodiscard]] Connection openDocument(const QString& file, const DocumentKey* key, BackupService& backups,
                                      ImportStashScrub& importStashScrub,
                                      const std::function<void(Connection&)>& migrate);

}  // namespace pv
