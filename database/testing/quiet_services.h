// The two services a document asks of the rest of the application, doing
// nothing: no backups, no import-stash scrub. For tests, tools and
// benchmarks that make documents outside the document manager.
#pragma once

#include <optional>

#include <QString>

#include "database/engine/backup_service.h"
#include "database/engine/import_stash_scrub.h"

namespace pv::testing {

class NoBackups final : public BackupService {
 public:
  std::optional<QString> snapshotFile(const QString&, const QString&) override { return std::nullopt; }
};

class NoScrub final : public ImportStashScrub {
 public:
  void cleanBeforePreMigrationBackup(const QString&, const DocumentKey*) override {}
};

}  // namespace pv::testing
