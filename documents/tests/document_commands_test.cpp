#include "documents/commands/document_commands.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/outside_errors.h"
#include "documents/commands/file_panels.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/manager/document_exceptions.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

// Answers each panel with the next scripted answer; none is a cancel.
class ScriptedPanels final : public FilePanels {
 public:
  std::optional<QString> pickFileToOpen() override { return next(); }
  std::optional<QString> pickSaveLocation(const QString& suggestedName) override {
    suggested.push_back(suggestedName);
    return next();
  }
  std::deque<std::optional<QString>> answers;
  std::vector<QString> suggested;

 private:
  std::optional<QString> next() {
    if (answers.empty()) return std::nullopt;
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct Told {
  std::vector<QString> errors, lockUncertain, needsPassword;
  OpenCallbacks callbacks() {
    return {[this](const QString& text) { errors.push_back(text); },
            [this](const QString& path) { lockUncertain.push_back(path); },
            [this](const QString& path) { needsPassword.push_back(path); }, nullptr, nullptr};
  }
};

const QString kMissingText = QStringLiteral(
    "This document could not be found at its expected location. It may have been moved, renamed, or deleted, or its "
    "drive may be disconnected. Nothing was changed \u2014 try Open Recent or File \u25B8 Open to locate it, or check "
    "the drive or folder it used to be in.");

TEST(DescribeOpenFailure, GivesTheSentenceOfEachFailure) {
  const DocumentLockedException locked(QStringLiteral("/d/a.pvdb"), QStringLiteral("laptop"), false);
  struct DocumentCommandsCase {
    const char* name;
    std::exception_ptr failure;
    QString action;
    QString text;
  };
  const DocumentCommandsCase cases[] = {
      {"missing", std::make_exception_ptr(DocumentMissingException(QStringLiteral("/d/a.pvdb"))),
       QStringLiteral("save a copy"), kMissingText},
      {"is open", std::make_exception_ptr(DocumentIsOpenException(QStringLiteral("/d/a.pvdb"))),
       QStringLiteral("create a new document"),
       QStringLiteral("You can't replace the document that is open now. Choose a different name, or close this "
                      "document first.")},
      {"corrupt", std::make_exception_ptr(DocumentCorruptException(QStringLiteral("/d/a.pvdb"))),
       QStringLiteral("open this document"),
       QStringLiteral("This document appears to be damaged and could not be opened safely. Use File \u25B8 Check "
                      "Document, or restore a recent backup from Settings \u25B8 Backups.")},
      {"locked", std::make_exception_ptr(locked), QStringLiteral("open this document"), locked.message()},
      {"lock unreadable", std::make_exception_ptr(DocumentLockUnreadableException(QStringLiteral("/d/a.pvdb"))),
       QStringLiteral("create a new document"), DocumentLockUnreadableException(QStringLiteral("/d/a.pvdb")).message()},
      {"needs a password", std::make_exception_ptr(DocumentRequiresPasswordException(QStringLiteral("/d/a.pvdb"))),
       QStringLiteral("save a copy"), QStringLiteral("Couldn't save a copy. Something went wrong. Please try again.")},
      {"file system", std::make_exception_ptr(FileSystemException("could not copy", QStringLiteral("/d/a.pvdb"))),
       QStringLiteral("join this document"),
       QStringLiteral("Couldn't join this document. The app couldn't access that location. Check permissions and "
                      "try again.")},
      {"not an exception", std::make_exception_ptr(42), QStringLiteral("open this document"),
       QStringLiteral("Couldn't open this document. Something went wrong. Please try again.")},
  };
  for (const DocumentCommandsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describeOpenFailure(c.failure, c.action), c.text);
  }
}

TEST(DocumentCommands, EnsuresTheDocumentExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/Budget", "/home/u/Budget.pvdb"},
      {"/home/u/Budget.pvdb", "/home/u/Budget.pvdb"},
      {"/home/u/Budget.db", "/home/u/Budget.db"},
      {"/home/u.d/Budget", "/home/u.d/Budget.pvdb"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(ensurePvdbExtension(QString::fromLatin1(path)), QString::fromLatin1(expected)) << path;
  }
}

class DocumentCommandsTest : public testsupport::ManagerFixture {};

TEST_F(DocumentCommandsTest, OpenExistingSendsEachOutcomeToItsCallback) {
  const QString plain = file("plain.pvdb");
  const QString encrypted = file("secret.pvdb");
  const QString uncertain = file("uncertain.pvdb");
  const QString held = file("held.pvdb");
  for (const QString& path : {plain, encrypted, uncertain, held}) makeDocument(path);
  QFile(encrypted + QStringLiteral(".pvkeys")).open(QIODevice::WriteOnly);
  const auto lockRow = [](const QString& path, qint64 pid) {
    Connection connection = Connection::open(path);
    connection.execute(
        "CREATE TABLE _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0), pid INTEGER NOT NULL, opened_at TEXT "
        "NOT NULL, hostname TEXT, os TEXT, machine_id TEXT, image TEXT)");
    connection.execute(QStringLiteral("INSERT INTO _pv_document_lock VALUES (0, %1, '2026-01-02T03:04:05.000', "
                                      "'desk', 'linux', '%2', NULL)")
                           .arg(pid)
                           .arg(testsupport::kOurMachine));
  };
  lockRow(uncertain, 901);  // neither ps nor kill can tell
  lockRow(held, 900);       // alive
  computer_->running[900] = QStringLiteral("pv_documents_tests");
  computer_->kill = {-1, EINVAL};
  DocumentManager& manager = start();

  Told told;
  ASSERT_EQ(wait(openExistingDocument(manager, encrypted, told.callbacks())), nullptr);
  EXPECT_EQ(told.needsPassword, std::vector<QString>{encrypted});
  EXPECT_EQ(lockPid(encrypted), std::nullopt);
  EXPECT_EQ(manager.generation(), 0);

  computer_->psRuns = false;
  ASSERT_EQ(wait(openExistingDocument(manager, uncertain, told.callbacks())), nullptr);
  EXPECT_EQ(told.lockUncertain, std::vector<QString>{uncertain});
  EXPECT_TRUE(told.errors.empty());
  computer_->psRuns = true;

  ASSERT_EQ(wait(openExistingDocument(manager, held, told.callbacks())), nullptr);
  ASSERT_EQ(told.errors.size(), 1U);
  EXPECT_EQ(told.errors[0], DocumentLockedException(held, std::nullopt, false).message());

  ASSERT_EQ(wait(openExistingDocument(manager, file("moved.pvdb"), told.callbacks())), nullptr);
  ASSERT_EQ(told.errors.size(), 2U);
  EXPECT_EQ(told.errors[1], kMissingText);

  ASSERT_EQ(wait(openExistingDocument(manager, plain, told.callbacks())), nullptr);
  EXPECT_EQ(told.errors.size(), 2U);
  EXPECT_EQ(session().path, plain);
}

TEST_F(DocumentCommandsTest, PanelsPickTheDocumentOrDoNothing) {
  const QString picked = file("picked.pvdb");
  makeDocument(picked);
  DocumentManager& manager = start();
  ScriptedPanels panels;
  Told told;

  panels.answers = {std::nullopt, picked};
  ASSERT_EQ(wait(pickOpenDocument(manager, panels, told.callbacks())), nullptr);
  EXPECT_EQ(manager.generation(), 0);
  ASSERT_EQ(wait(pickOpenDocument(manager, panels, told.callbacks())), nullptr);
  EXPECT_EQ(session().path, picked);

  const QString created = file("created.pvdb");
  panels.answers = {std::nullopt, created, picked};
  const auto onError = [&told](const QString& text) { told.errors.push_back(text); };
  ASSERT_EQ(wait(pickNewDocument(manager, panels, onError)), nullptr);
  EXPECT_EQ(session().path, picked);
  ASSERT_EQ(wait(pickNewDocument(manager, panels, onError)), nullptr);
  EXPECT_EQ(session().path, created);
  EXPECT_EQ(panels.suggested.front(), QStringLiteral("Untitled.pvdb"));
  EXPECT_TRUE(told.errors.empty());

  // A closed document nobody holds is replaced.
  ASSERT_EQ(wait(pickNewDocument(manager, panels, onError)), nullptr);
  EXPECT_EQ(session().path, picked);
  panels.answers = {picked};
  ASSERT_EQ(wait(pickNewDocument(manager, panels, onError)), nullptr);
  ASSERT_EQ(told.errors.size(), 1U);
  EXPECT_TRUE(told.errors[0].startsWith(QStringLiteral("You can't replace the document that is open now.")))
      << told.errors[0].toStdString();

  // A file that is not a readable document is kept, and the refusal says
  // that its lock could not be judged, not that it is open.
  const QString notes = file("notes.pvdb");
  {
    QFile out(notes);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(4096, 'x'));
  }
  panels.answers = {notes};
  ASSERT_EQ(wait(pickNewDocument(manager, panels, onError)), nullptr);
  ASSERT_EQ(told.errors.size(), 2U);
  EXPECT_EQ(told.errors[1], DocumentLockUnreadableException(notes).message());
  EXPECT_EQ(QFileInfo(notes).size(), 4096);
  EXPECT_EQ(session().path, picked);

  panels.answers = {std::nullopt};
  EXPECT_EQ(resolveJoinDestinationPath(panels, QStringLiteral("joined-abc.pvdb")), std::nullopt);
  EXPECT_EQ(panels.suggested.back(), QStringLiteral("joined-abc.pvdb"));
}

}  // namespace
}  // namespace pv
