// What an open makes of the files an operation stopped part-way left beside
// a document: every state that an encryption, a re-wrap or a restore passes
// through, and those an earlier build left, settle into one document with
// exactly its own key slots and no working file.
#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include "documents/encryption/interrupted_steps.h"

namespace pv {
namespace {

using FileContents = std::map<QString, QByteArray>;

const QByteArray kPlain = QByteArray("SQLite format 3", 16) + QByteArray(4080, '\x01');
const QByteArray kSealed(4096, '\x5a');
const QByteArray kRestoredSealed(4096, '\x6b');

struct Case {
  const char* name;
  FileContents before;
  FileContents after;
};

class InterruptedSteps : public ::testing::Test {
 protected:
  [[nodiscard]] QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  void lay(const FileContents& files) const {
    for (const auto& [name, bytes] : files) {
      QFile file(path(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
  }
  [[nodiscard]] FileContents found() const {
    FileContents files;
    for (const QFileInfo& entry : QDir(dir_.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
      QFile file(entry.filePath());
      if (file.open(QIODevice::ReadOnly)) files[entry.fileName()] = file.readAll();
    }
    return files;
  }

  // An unmade folder's empty path is the working folder, which the cases
  // empty in turn: they stop first.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()) << "no temporary folder: " << dir_.errorString().toStdString(); }

  QTemporaryDir dir_;
};

TEST_F(InterruptedSteps, EachInterruptedStateSettlesIntoOneDocumentWithItsOwnSlots) {
  const QString p = QStringLiteral("Budget.pvdb");
  const QString keys = p + QStringLiteral(".pvkeys");
  const QString incoming = keys + QStringLiteral(".tmp");
  const QString setAside = keys + QStringLiteral(".bak");
  const QString encrypting = p + QStringLiteral(".tmp-encrypting");
  const QString restoring = p + QStringLiteral(".restore.tmp");
  const Case cases[] = {
      {"conversion stopped before the encrypted copy replaced the file",
       {{p, kPlain}, {encrypting, kSealed}, {incoming, "new slots"}, {encrypting + "-journal", "j"}},
       {{p, kPlain}}},
      {"conversion stopped between its two renames",
       {{p, kSealed}, {incoming, "new slots"}},
       {{p, kSealed}, {keys, "new slots"}}},
      {"earlier build: sidecar written before the encrypted copy replaced the file",
       {{p, kPlain}, {keys, "new slots"}, {encrypting, kSealed}},
       {{p, kPlain}}},
      {"re-wrap stopped before its rename",
       {{p, kSealed}, {keys, "old slots"}, {incoming, "new slots"}},
       {{p, kSealed}, {keys, "old slots"}}},
      {"earlier build: re-wrap stopped before its copy of the old slots went",
       {{p, kSealed}, {keys, "new slots"}, {setAside, "old slots"}},
       {{p, kSealed}, {keys, "new slots"}}},
      {"plain restore over an encrypted file, slots set aside",
       {{p, kSealed}, {setAside, "old slots"}, {restoring, kPlain}},
       {{p, kSealed}, {keys, "old slots"}}},
      {"plain restore over an encrypted file, copy in place",
       {{p, kPlain}, {setAside, "old slots"}},
       {{p, kPlain}}},
      {"encrypted restore, both sidecars aside",
       {{p, kSealed}, {setAside, "old slots"}, {incoming, "backup slots"}, {restoring, kRestoredSealed}},
       {{p, kSealed}, {keys, "old slots"}}},
      {"encrypted restore, copy in place",
       {{p, kRestoredSealed}, {setAside, "old slots"}, {incoming, "backup slots"}},
       {{p, kRestoredSealed}, {keys, "backup slots"}}},
      {"encrypted restore over a plain file, copy in place",
       {{p, kRestoredSealed}, {incoming, "backup slots"}},
       {{p, kRestoredSealed}, {keys, "backup slots"}}},
      {"earlier build: encrypted restore whose sidecar went first",
       {{p, kPlain}, {keys, "backup slots"}, {restoring, kRestoredSealed}},
       {{p, kPlain}}},
      {"earlier build: plain restore that removed the slots first",
       {{p, kSealed}, {setAside, "old slots"}, {restoring, kPlain}},
       {{p, kSealed}, {keys, "old slots"}}},
      {"earlier build: encrypted restore over an encrypted file, sidecar replaced first",
       {{p, kSealed}, {keys, "backup slots"}, {setAside, "old slots"}, {restoring, kRestoredSealed}},
       {{p, kSealed}, {keys, "old slots"}}},
      {"slots beside a plain file with no step under way are left alone",
       {{p, kPlain}, {keys, "slots"}},
       {{p, kPlain}, {keys, "slots"}}},
      {"a file that cannot be judged is left alone",
       {{p, QByteArray()}, {incoming, "new slots"}, {setAside, "old slots"}},
       {{p, QByteArray()}, {incoming, "new slots"}, {setAside, "old slots"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir(dir_.path()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dir_.path()));
    lay(c.before);
    settleInterruptedSteps(path(p));
    EXPECT_EQ(found(), c.after);
    // Settling twice changes nothing.
    settleInterruptedSteps(path(p));
    EXPECT_EQ(found(), c.after);
  }
}

TEST_F(InterruptedSteps, TheJournalNamesTheDocumentsWhosePlainBackupsGo) {
  const QString document = path(QStringLiteral("Budget.pvdb"));
  EXPECT_EQ(readEncryptionJournal(document), std::nullopt);
  writeEncryptionJournal(document, {document, QStringLiteral("/elsewhere/it's \"old\".pvdb")});
  EXPECT_THAT(readEncryptionJournal(document),
              ::testing::Optional(::testing::ElementsAre(document, QStringLiteral("/elsewhere/it's \"old\".pvdb"))));
  EXPECT_FALSE(QFileInfo::exists(encryptionJournalPath(document) + QStringLiteral(".tmp")));
  // A journal that cannot be read still names the document itself.
  QFile damaged(encryptionJournalPath(document));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("{\"plainBackupsOf\": [");
  damaged.close();
  EXPECT_THAT(readEncryptionJournal(document), ::testing::Optional(::testing::ElementsAre(document)));
  removeEncryptionJournal(document);
  EXPECT_EQ(readEncryptionJournal(document), std::nullopt);
}

}  // namespace
}  // namespace pv
