#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "app/preferences/atomic_write.h"

namespace pv {
namespace {

QString contentOf(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("<none>");
  return QString::fromUtf8(in.readAll());
}

TEST(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("theme.json"));
  AtomicFileWriter writer;
  writer.atomicWriteString(path, QStringLiteral("first, longer text")).waitForFinished();
  writer.atomicWriteString(path, QStringLiteral("second")).waitForFinished();
  EXPECT_EQ(contentOf(path), QStringLiteral("second"));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
  EXPECT_FALSE(writer.hasPendingWrite(path)) << "nothing queued: no entry";
}

TEST(AtomicWrite, WritesOfOnePathLandInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.json"));
  AtomicFileWriter writer;
  std::vector<QFuture<void>> writes;
  // Each caller may continue its own result (watched, from the event loop).
  testsupport::ensureApplication();
  for (int i = 0; i < 40; ++i) {
    writes.push_back(settledOn(QCoreApplication::instance(), writer.atomicWriteString(path, QString::number(i))));
  }
  ASSERT_TRUE(testsupport::spinUntil([&] { return writes.back().isFinished(); }));
  for (const auto& write : writes) EXPECT_TRUE(write.isFinished());
  EXPECT_EQ(contentOf(path), QStringLiteral("39"));
  EXPECT_FALSE(writer.hasPendingWrite(path));
}

TEST(AtomicWrite, AFailureIsCarriedAndTheNextWriteStillRuns) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("no-such-folder/a.json"));
  const QString path = dir.filePath(QStringLiteral("a.json"));
  AtomicFileWriter writer;
  QFuture<void> failed = writer.atomicWriteString(missing, QStringLiteral("x"));
  EXPECT_THROW(failed.waitForFinished(), FileWriteError);

  // A path that is a folder cannot be replaced by a file: the write fails,
  // and the one queued behind it on the same path runs all the same.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a.json")));
  QFuture<void> blocked = writer.atomicWriteString(path, QStringLiteral("x"));
  EXPECT_THROW(blocked.waitForFinished(), FileWriteError);
  ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("a.json")));
  writer.atomicWriteString(path, QStringLiteral("after")).waitForFinished();
  EXPECT_EQ(contentOf(path), QStringLiteral("after"));
  EXPECT_FALSE(writer.hasPendingWrite(path));

  // A working file that cannot be made leaves the target as it was.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a.json.tmp")));
  EXPECT_THROW(writer.atomicWriteString(path, QStringLiteral("lost")).waitForFinished(), FileWriteError);
  EXPECT_EQ(contentOf(path), QStringLiteral("after"));
}

// An owner-only write replaces a file readable by others, and a left-over
// temporary with wide permissions, with a file of mode 0600.
TEST(AtomicWrite, AnOwnerOnlyWriteLeavesAFileOnlyItsOwnerMayRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("code.txt"));
  AtomicFileWriter writer;
  writer.atomicWriteString(path, QStringLiteral("old")).waitForFinished();
  const QFileDevice::Permissions wide = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther;
  ASSERT_TRUE(QFile::setPermissions(path, wide));
  {
    QFile stale(path + QStringLiteral(".tmp"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    ASSERT_TRUE(stale.setPermissions(wide));
  }
  writer.atomicWriteString(path, QStringLiteral("secret"), AtomicFileWriter::Failures::reported,
                           AtomicFileWriter::Access::ownerOnly)
      .waitForFinished();
  EXPECT_EQ(contentOf(path), QStringLiteral("secret"));
  EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

}  // namespace
}  // namespace pv
