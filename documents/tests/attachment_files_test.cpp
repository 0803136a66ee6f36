#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

#include "app/state/state_container.h"
#include "core/error.h"
#include "core/outside_errors.h"
#include "core/testing/fake_clock.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "documents/tests/test_files.h"

namespace pv {
namespace {

using ::testing::ElementsAre;

template <class T>
T awaited(QFuture<T> future) {
  QDeadlineTimer deadline(10'000);
  while (!future.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();  // rethrows
  } else {
    return future.result();
  }
}

using testsupport::writeFile;

class AttachmentFiles : public ::testing::Test {
 protected:
  QString inFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }
  QString synced(const QString& relative) const { return inFolder(QStringLiteral("attachments/.synced/") + relative); }

  QTemporaryDir folder;
  FakeClock clock{QDateTime::currentDateTimeUtc()};
  std::shared_ptr<AttachmentCopyChains> chains = std::make_shared<AttachmentCopyChains>();
  DocumentAttachments files{inFolder(QStringLiteral("Home.pvdb")), chains, clock};
};

TEST_F(AttachmentFiles, CopiesTakeFreeNamesInTheOrderAsked) {
  writeFile(inFolder(QStringLiteral("in/scan.pdf")), "pdf");
  writeFile(inFolder(QStringLiteral("in/notes")), "text");
  // Asked together: each chooses its name after the one before has finished.
  QFuture<QString> first = files.copyIn(inFolder(QStringLiteral("in/scan.pdf")));
  QFuture<QString> second = files.copyIn(inFolder(QStringLiteral("in/scan.pdf")));
  QFuture<QString> missing = files.copyIn(inFolder(QStringLiteral("in/gone.pdf")));
  QFuture<QString> third = files.copyIn(inFolder(QStringLiteral("in/scan.pdf")));
  QFuture<QString> notes = files.copyIn(inFolder(QStringLiteral("in/notes")));
  QFuture<QString> notesAgain = files.copyIn(inFolder(QStringLiteral("in/notes")));
  EXPECT_EQ(awaited(first), QStringLiteral("scan.pdf"));
  EXPECT_EQ(awaited(second), QStringLiteral("scan (1).pdf"));
  EXPECT_THROW((void)awaited(missing), FileSystemException);  // and the next still runs
  EXPECT_EQ(awaited(third), QStringLiteral("scan (2).pdf"));
  EXPECT_EQ(awaited(notes), QStringLiteral("notes"));
  EXPECT_EQ(awaited(notesAgain), QStringLiteral("notes (1)"));
  EXPECT_EQ(files.storedLength(QStringLiteral("scan (2).pdf")), 3);
  EXPECT_EQ(files.storedLength(QStringLiteral("nothing.pdf")), std::nullopt);
  awaited(files.deleteFile(QStringLiteral("scan.pdf")));
  EXPECT_EQ(files.storedLength(QStringLiteral("scan.pdf")), std::nullopt);
  awaited(files.deleteFile(QStringLiteral("../Home.pvdb")));  // not a stored name: nothing happens
}

TEST_F(AttachmentFiles, AQueuedCopyWaitsForTheOneBeforeIt) {
  QPromise<void> gate;
  gate.start();
  QFuture<void> opened = gate.future();
  std::atomic<bool> secondRan = false;
  QFuture<QString> first = chains->enqueue(QStringLiteral("/f"), [opened]() mutable {
    opened.waitForFinished();
    return QStringLiteral("first");
  });
  QFuture<QString> second = chains->enqueue(QStringLiteral("/f"), [&] {
    secondRan = true;
    return QStringLiteral("second");
  });
  QFuture<QString> elsewhere = chains->enqueue(QStringLiteral("/g"), [] { return QStringLiteral("other folder"); });
  EXPECT_EQ(awaited(elsewhere), QStringLiteral("other folder"));
  EXPECT_FALSE(secondRan);
  gate.finish();
  EXPECT_EQ(awaited(second), QStringLiteral("second"));
  EXPECT_EQ(awaited(first), QStringLiteral("first"));
}

TEST_F(AttachmentFiles, NamesFromElsewhereAreCheckedBeforeTheyBecomePaths) {
  for (const char* unsafe : {"", ".", "..", "a/b.pdf", "a\\b.pdf", "/etc/passwd"}) {
    EXPECT_FALSE(files.isSafeStoredPath(QString::fromLatin1(unsafe))) << unsafe;
  }
  EXPECT_FALSE(files.isSafeStoredPath(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")));
  EXPECT_TRUE(files.isSafeStoredPath(QStringLiteral("photo (1).jpg")));
  EXPECT_TRUE(files.safeStoredPathTest()(QStringLiteral("photo (1).jpg")));
  EXPECT_FALSE(files.safeStoredPathTest()(QStringLiteral("..")));

  const std::pair<QString, bool> plain[] = {
      {QStringLiteral("bill.pdf"), true},      {QString(200, u'a'), true},         {QString(201, u'a'), false},
      {QStringLiteral("a:b.pdf"), false},      {QStringLiteral("CON.txt"), false}, {QStringLiteral("lpt1"), false},
      {QStringLiteral("console.txt"), true},   {QStringLiteral("name."), false},   {QStringLiteral("name "), false},
      {QStringLiteral("tab\there"), false},    {QStringLiteral("why?.pdf"), false},
  };
  for (const auto& [name, expected] : plain) EXPECT_EQ(isPlainFileName(name), expected) << name.toStdString();

  const std::pair<const char*, const char*> targets[] = {
      {"bill.pdf", "bill.pdf"},
      {"C:\\Users\\me\\bill.pdf", "bill.pdf"},
      {"../../.ssh/id_rsa", "id_rsa"},
      {"con.txt", "attachment.txt"},
      {"report.", "attachment"},
      {"a:b.verylongextension", "attachment"},
  };
  for (const auto& [fileName, expected] : targets) {
    EXPECT_EQ(files.syncedTargetFor(QStringLiteral("blob_1"), QString::fromLatin1(fileName)),
              synced(QStringLiteral("blob_1/") + QString::fromLatin1(expected)))
        << fileName;
  }
  EXPECT_EQ(files.syncedTargetFor(QStringLiteral("a/b"), QStringLiteral("bill.pdf")), std::nullopt);
  EXPECT_EQ(files.syncedTargetFor(QString(129, u'a'), QStringLiteral("bill.pdf")), std::nullopt);
  EXPECT_EQ(files.syncedDirectory(QString(128, u'a')), synced(QString(128, u'a')));

  EXPECT_EQ(guessMimeType(QStringLiteral("PHOTO.JPG")), QStringLiteral("image/jpeg"));
  EXPECT_EQ(guessMimeType(QStringLiteral("scan.tiff")), QString());
  EXPECT_EQ(guessMimeType(QStringLiteral("README")), QString());
}

TEST_F(AttachmentFiles, ReceivedFilesArriveWholeAndStalePartsAreSwept) {
  const QString target = *files.syncedTargetFor(QStringLiteral("blob1"), QStringLiteral("bill.pdf"));
  try {
    awaited(files.writeSyncedAtomic(inFolder(QStringLiteral("attachments/bill.pdf")), "x"));
    ADD_FAILURE() << "a target outside the synced folder was written";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.field(), "path");
    EXPECT_EQ(e.rule(), "not inside the synced attachments folder");
  }
  EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("attachments/bill.pdf"))));

  awaited(files.writeSyncedAtomic(target, "12345"));
  EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("bill.pdf")});
  EXPECT_EQ(files.syncedFileFor(QStringLiteral("blob1"), 5), target);

  const QString part = synced(QStringLiteral("blob1/scan.pdf.1700000000000000.part"));
  writeFile(part, "1234567");
  EXPECT_EQ(files.syncedFileFor(QStringLiteral("blob1"), 7), std::nullopt);  // only a part file has it

  const QString fresh = synced(QStringLiteral("blob2/x.pdf.1700000000000001.part"));
  writeFile(fresh, "x");
  for (const auto& [path, age] : {std::pair{part, 601}, std::pair{fresh, 599}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(clock.now().addSecs(-age), QFileDevice::FileModificationTime));
  }
  files.sweepPartFiles();
  EXPECT_FALSE(QFile::exists(part));
  EXPECT_TRUE(QFile::exists(fresh));
  EXPECT_TRUE(QFile::exists(target));
}

// A received file may be named as a script or a desktop entry: the opener
// of attachments must never hand it to the desktop.
TEST_F(AttachmentFiles, AttachmentsOpenOnlyThroughTheCheckedOpener) {
  const QString called = inFolder(QStringLiteral("called"));
  const QString opener = inFolder(QStringLiteral("opener"));
  writeFile(opener, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(called).toUtf8());
  ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString bill = inFolder(QStringLiteral("attachments/bill.pdf"));
  const QString script = inFolder(QStringLiteral("attachments/bill.sh"));
  const QString entry = inFolder(QStringLiteral("attachments/bill.desktop"));
  writeFile(bill, "%PDF");
  writeFile(script, "#!/bin/sh\n");
  ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  writeFile(entry, "[Desktop Entry]\nExec=sh\n");

  StateContainer container({Override::of(systemOpenerProvider, ComputedProvider<QString>(QStringLiteral("opener"),
                                                                                          [opener](Ref&) { return opener; }))});
  const AttachmentOpener open = container.read(attachmentOpenProvider);
  for (const QString& path : {script, entry, bill}) awaited(open(path));
  QFile log(called);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()), bill + u'\n');
}

}  // namespace
}  // namespace pv
