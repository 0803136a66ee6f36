// The legacy import's scrub of a stashed import payload, run before a
// pre-migration backup copies the document file.
#pragma once

#include <QString>

namespace pv {

class DocumentKey;

class ImportStashScrub {
 public:
  virtual ~ImportStashScrub();
  // Scrubs a stashed payload in the file at `path` when it needs it; `key`
  // is null for a plain document. Records its own failures for a later
  // report and never throws. Called on the document's worker thread before
  // its connection opens, and may block.
  virtual void cleanBeforePreMigrationBackup(const QString& path, const DocumentKey* key) = 0;
};

}  // namespace pv
