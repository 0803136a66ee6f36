// Documents on a temporary folder for tests of the state graph: each open()
// gives a new database file there, with recording doubles of the services a
// database calls. Keep it alive longer than the containers that use it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/tests/database_doubles.h"

namespace pv::testsupport {

class TestDocuments {
 public:
  TestDocuments() = default;
  TestDocuments(const TestDocuments&) = delete;
  TestDocuments& operator=(const TestDocuments&) = delete;
  // A database's worker reads the services here while it opens: this runs
  // the event loop (at most 10 s) until every database opened here is gone,
  // as a continuation still queued may hold one for a moment.
  ~TestDocuments() {
    const auto allGone = [this] {
      return std::none_of(opened_.begin(), opened_.end(), [](const auto& db) { return !db.expired(); });
    };
    if (!allGone() && QCoreApplication::instance() != nullptr) (void)spinUntil(allGone, 10000);
    EXPECT_TRUE(allGone()) << "a database opened here outlives its services";
  }

  [[nodiscard]] std::shared_ptr<AppDatabase> open(const char* name) {
    std::shared_ptr<AppDatabase> db = AppDatabase::forFile(
        QDir(folder_.path()).filePath(QString::fromLatin1(name)),
        DatabaseServices{clock_, backups_, scrub_, tables_.clientDefaults(), tables_.computerClock()});
    opened_.push_back(db);
    return db;
  }
  [[nodiscard]] QString folder() const { return folder_.path(); }

 private:
  FakeClock clock_{QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)};
  QTemporaryDir folder_;
  testing::RecordingBackupService backups_;
  testing::RecordingStashScrub scrub_;
  testing::TestDatabase tables_;
  std::vector<std::weak_ptr<AppDatabase>> opened_;
};

}  // namespace pv::testsupport
