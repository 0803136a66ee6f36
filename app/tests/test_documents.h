// Documents on a temporary folder for tests of the state graph: each open()
// gives a new database file there, with recording doubles of the services a
// database calls. Keep it alive longer than the containers that use it.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "core/testing/fake_clock.h"
#include "database/tests/database_doubles.h"

namespace pv::testsupport {

class TestDocuments {
 public:
  [[nodiscard]] std::shared_ptr<AppDatabase> open(const char* name) {
    return AppDatabase::forFile(QDir(folder_.path()).filePath(QString::fromLatin1(name)),
                                DatabaseServices{clock_, backups_, scrub_, tables_.clientDefaults(),
                                                 tables_.computerClock()});
  }
  [[nodiscard]] QString folder() const { return folder_.path(); }

 private:
  FakeClock clock_{QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)};
  QTemporaryDir folder_;
  testing::RecordingBackupService backups_;
  testing::RecordingStashScrub scrub_;
  testing::TestDatabase tables_;
};

}  // namespace pv::testsupport
