// Test doubles of the services a database calls and a fixture helper that
// builds databases on a temporary folder and a fake clock.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <mutex>
#include <optional>
#include <vector>

#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/import_stash_scrub.h"
#include "database/testing/test_database.h"

namespace pv::testing {

// Records every snapshot asked for; writes no file.
class RecordingBackupService final : public BackupService {
 public:
  struct Call {
    QString path;
    QString reason;
  };
  std::optional<QString> snapshotFile(const QString& path, const QString& reason) override {
    const std::lock_guard lock(mutex_);
    calls_.push_back({path, reason});
    return path + QStringLiteral(".bak");
  }
  [[nodiscard]] std::vector<Call> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class RecordingStashScrub final : public ImportStashScrub {
 public:
  void cleanBeforePreMigrationBackup(const QString& path, const DocumentKey* key) override {
    const std::lock_guard lock(mutex_);
    paths_.push_back(path);
    withKey_.push_back(key != nullptr);
  }
  [[nodiscard]] std::vector<QString> paths() const {
    const std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<QString> paths_;
  std::vector<bool> withKey_;
};

class DatabaseFixture {
 public:
  DatabaseServices services() {
    return DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()};
  }
  [[nodiscard]] QString file(const QString& name) const { return QDir(folder.path()).filePath(name); }

  QTemporaryDir folder;
  FakeClock clock;
  RecordingBackupService backups;
  RecordingStashScrub scrub;
  TestDatabase tables;
};

// 32 bytes 0x00, 0x01, ... 0x1f.
inline QByteArray sampleKey() {
  QByteArray key(32, '\0');
  for (int i = 0; i < 32; ++i) key[i] = static_cast<char>(i);
  return key;
}

}  // namespace pv::testing
