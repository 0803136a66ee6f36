#include <gmock/gmock.h>

#include "database/schema/converters.h"
#include "documents/tests/archive_fixture.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testsupport::column;
using testsupport::filesBelow;
using testsupport::writeFile;

using testsupport::kArchiveCutOff;

class ArchiveAttachments : public testsupport::ArchiveFixture {
 protected:
  // Transaction 10 is archived, 20 is not. Rows 2, 3 and 8 were received
  // from another device (a blob and a file in ".synced"); 5 has no file; 6
  // names a file outside the attachments folder.
  void fillAttachments() {
    openSource();
    exec(QStringLiteral("INSERT INTO accounts (id, name) VALUES (1, 'Checking');"
                        "INSERT INTO transactions (id, account_id, date, type, amount) VALUES"
                        " (10, 1, %1, 1, '-1'), (20, 1, %2, 1, '-2');"
                        "INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid,"
                        " blob_id, blob_content_length) VALUES"
                        " (1, 10, 'scan.pdf', 'scan.pdf', 'a1', NULL, NULL),"
                        " (2, 10, 'C:\\Users\\me\\scan.pdf', '', 'a2', 'b2', 5),"
                        " (3, 10, 'scan.pdf', '', 'a3', 'b3', 3),"
                        " (4, 10, '.hidden.png', '.hidden.png', 'a4', NULL, NULL),"
                        " (5, 10, 'missing.pdf', 'missing.pdf', 'a5', NULL, NULL),"
                        " (6, 10, 'outside.pdf', '../outside.pdf', 'a6', NULL, NULL),"
                        " (7, 20, 'late.pdf', 'late.pdf', 'a7', NULL, NULL),"
                        " (8, 10, 'notes/.profile', '', 'a8', 'b8', 4);")
             .arg(CalendarDayConverter::bound(QDate(2024, 6, 1)))
             .arg(CalendarDayConverter::bound(QDate(2025, 6, 1))));
    writeFile(path("attachments/scan.pdf"), "abc");
    writeFile(path("attachments/.synced/b2/scan.pdf"), "abcde");
    writeFile(path("attachments/.synced/b3/scan.pdf"), "xyz");
    writeFile(path("attachments/.hidden.png"), "png");
    writeFile(path("attachments/late.pdf"), "late");
    writeFile(path("attachments/.synced/b8/.profile"), "1234");
    writeFile(path("outside.pdf"), "outside");
  }

  [[nodiscard]] std::vector<QString> storedPaths(const QString& archive) const {
    return column(archive, QStringLiteral("SELECT stored_path FROM transaction_attachments ORDER BY id"));
  }
};

TEST_F(ArchiveAttachments, CopiesEachFoundFileUnderAFreeName) {
  fillAttachments();
  const QString target = path("archives/Year.pvdb");
  result(archiveTo(target, kArchiveCutOff));

  EXPECT_THAT(filesBelow(path("archives/attachments")),
              ElementsAre(Pair(QStringLiteral("attachment"), QByteArray("1234")),
                          Pair(QStringLiteral("attachment.png"), QByteArray("png")),
                          Pair(QStringLiteral("scan (2).pdf"), QByteArray("abcde")),
                          Pair(QStringLiteral("scan.pdf"), QByteArray("abc"))));
  // 3 shares scan.pdf (the same length); 5 and 6 keep names of files the
  // archive does not have.
  EXPECT_THAT(storedPaths(target), ElementsAre("scan.pdf", "scan (2).pdf", "scan.pdf", "attachment.png", "missing.pdf",
                                               "../outside.pdf", "attachment"));
}

TEST_F(ArchiveAttachments, AnArchiveBesideTheDocumentCopiesOnlyReceivedFiles) {
  fillAttachments();
  const auto before = filesBelow(path("attachments"));
  const QString target = path("Year.pvdb");
  result(archiveTo(target, kArchiveCutOff));

  auto after = filesBelow(path("attachments"));
  EXPECT_EQ(after.erase(QStringLiteral("scan (2).pdf")), 1u);
  EXPECT_EQ(after.erase(QStringLiteral("attachment")), 1u);
  EXPECT_EQ(after, before);
  EXPECT_THAT(storedPaths(target), ElementsAre("scan.pdf", "scan (2).pdf", "scan.pdf", ".hidden.png", "missing.pdf",
                                               "../outside.pdf", "attachment"));
}

// A stored name that is a symbolic link, or a received file reached through
// a linked blob folder, led the archive to copy a file from anywhere on the
// disk.
TEST_F(ArchiveAttachments, LinksAreNotFollowedOutOfTheAttachmentsFolder) {
  openSource();
  exec(QStringLiteral("INSERT INTO accounts (id, name) VALUES (1, 'Checking');"
                      "INSERT INTO transactions (id, account_id, date, type, amount) VALUES (10, 1, %1, 1, '-1');"
                      "INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid,"
                      " blob_id, blob_content_length) VALUES"
                      " (1, 10, 'linked.pdf', 'linked.pdf', 'a1', NULL, NULL),"
                      " (2, 10, 'scan.pdf', '', 'a2', 'b2', 6),"
                      " (3, 10, 'kept.pdf', 'kept.pdf', 'a3', NULL, NULL);")
           .arg(CalendarDayConverter::bound(QDate(2024, 6, 1))));
  writeFile(path("secret/private.pdf"), "secret");
  writeFile(path("secret/scan.pdf"), "secret");
  writeFile(path("attachments/kept.pdf"), "kept");
  QDir().mkpath(path("attachments/.synced"));
  ASSERT_TRUE(QFile::link(path("secret/private.pdf"), path("attachments/linked.pdf")));
  ASSERT_TRUE(QFile::link(path("secret"), path("attachments/.synced/b2")));

  const QString target = path("archives/Year.pvdb");
  result(archiveTo(target, kArchiveCutOff));
  EXPECT_THAT(filesBelow(path("archives/attachments")), ElementsAre(Pair(QStringLiteral("kept.pdf"), QByteArray("kept"))));
  EXPECT_THAT(storedPaths(target), ElementsAre("linked.pdf", "", "kept.pdf"));
}

}  // namespace
}  // namespace pv
