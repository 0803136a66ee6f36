// The built program started as a user's file manager would: a document named
// on its command line, a second launch handing one over, and a quit asked
// for by a signal. Each run gets its own home, data, settings and runtime
// folders.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

#include <csignal>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/json_text.h"
#include "core/local_day.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/result_row.h"
#include "database/migration/seeding.h"
#include "database/testing/quiet_services.h"

namespace pv {
namespace {

// A seeded document with the accounts "Cash" and "Bank".
void makeTwoAccountDocument(const QString& path) {
  FakeClock clock;
  testing::NoBackups backups;
  testing::NoScrub scrub;
  SystemClientDefaults defaults;
  ZoneComputerClock zone(QTimeZone("UTC"));
  const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(path, {clock, backups, scrub, defaults, zone});
  ensureSeeded(*db).waitForFinished();
  db->run<void>([](Connection& c) { c.execute("INSERT INTO accounts (name) VALUES ('Cash'), ('Bank');"); })
      .waitForFinished();
  db->close().waitForFinished();
}

std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Polls `done` for up to `limit`; the program works in its own time.
bool eventually(const std::function<bool()>& done, int limitMs = 30'000) {
  const QDeadlineTimer deadline(limitMs);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

std::optional<qint64> lockPid(const QString& path) {
  try {
    Connection connection = Connection::open(path, Connection::OpenMode::readOnly);
    connection.execute("PRAGMA busy_timeout=2000");
    Statement table = connection.prepare("SELECT 1 FROM sqlite_master WHERE name = '_pv_document_lock'");
    if (!table.step()) return std::nullopt;
    Statement row = connection.prepare("SELECT pid FROM _pv_document_lock WHERE id = 0");
    if (!row.step()) return std::nullopt;
    return row.row().integer(0);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

class ProgramLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    for (const char* folder : {"data", "config", "cache", "runtime", "documents"}) {
      ASSERT_TRUE(QDir(home_.path()).mkpath(QString::fromLatin1(folder)));
    }
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  [[nodiscard]] QString path(const QString& relative) const { return QDir(home_.path()).filePath(relative); }
  [[nodiscard]] QString documentsFolder() const {
    return path(QStringLiteral("data/Pennyvane/Pennyvane Loftdesk/Pennyvane"));
  }

  std::unique_ptr<QProcess> start(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QString::fromLocal8Bit(qgetenv("PV_PROGRAM")), arguments);
    EXPECT_TRUE(process->waitForStarted(10'000));
    return process;
  }

  // The last active document the program recorded, once it has one.
  [[nodiscard]] std::optional<QString> lastActive() const {
    const std::optional<QByteArray> text = readFile(QDir(documentsFolder()).filePath("last_active_document.json"));
    if (!text.has_value()) return std::nullopt;
    const nlohmann::json parsed = parseJson(text->toStdString());
    if (!parsed.is_object() || !parsed.contains("path") || !parsed["path"].is_string()) return std::nullopt;
    return QString::fromStdString(parsed["path"].get<std::string>());
  }

  // The recent entry of `document`: its account count, once written.
  [[nodiscard]] std::optional<qint64> recentAccounts(const QString& document) const {
    const std::optional<QByteArray> text = readFile(QDir(documentsFolder()).filePath("recent_documents.json"));
    if (!text.has_value()) return std::nullopt;
    const nlohmann::json parsed = parseJson(text->toStdString());
    if (!parsed.is_array()) return std::nullopt;
    for (const nlohmann::json& entry : parsed) {
      if (entry.value("path", std::string()) == document.toStdString() && entry.contains("accounts") &&
          entry["accounts"].is_number_integer()) {
        return entry["accounts"].get<qint64>();
      }
    }
    return std::nullopt;
  }

  // Active: the program recorded it as the last active document, wrote its
  // recent entry and holds its lock.
  void expectActive(const QString& document, const QProcess& program) {
    EXPECT_TRUE(eventually([&] { return lastActive() == document; })) << document.toStdString();
    EXPECT_TRUE(eventually([&] { return recentAccounts(document) == 2; })) << document.toStdString();
    EXPECT_EQ(lockPid(document), program.processId());
  }

  static void expectQuitsCleanly(QProcess& program) {
    ASSERT_EQ(program.state(), QProcess::Running) << "the program ended by itself";
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30'000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }

  QTemporaryDir home_;
};

TEST_F(ProgramLaunch, OpensTheDocumentNamedOnTheCommandLineAndQuitsCleanly) {
  const QString document = path(QStringLiteral("documents/Household.pvdb"));
  makeTwoAccountDocument(document);
  const std::unique_ptr<QProcess> program = start({document});
  expectActive(document, *program);
  expectQuitsCleanly(*program);
}

TEST_F(ProgramLaunch, TakesOverTheLockOfARunThatDied) {
  const QString document = path(QStringLiteral("documents/Household.pvdb"));
  makeTwoAccountDocument(document);
  {
    const std::unique_ptr<QProcess> first = start({document});
    expectActive(document, *first);
    first->kill();  // leaves its lock row behind
    ASSERT_TRUE(first->waitForFinished(10'000));
  }
  ASSERT_TRUE(lockPid(document).has_value());
  const std::unique_ptr<QProcess> second = start({document});
  EXPECT_TRUE(eventually([&] { return lockPid(document) == second->processId(); }));
  expectActive(document, *second);
  expectQuitsCleanly(*second);
}

TEST_F(ProgramLaunch, ASecondLaunchHandsItsDocumentToTheRunningOne) {
  const QString first = path(QStringLiteral("documents/First.pvdb"));
  const QString second = path(QStringLiteral("documents/Second.pvdb"));
  makeTwoAccountDocument(first);
  makeTwoAccountDocument(second);
  const std::unique_ptr<QProcess> running = start({first});
  expectActive(first, *running);

  const std::unique_ptr<QProcess> later = start({second});
  ASSERT_TRUE(later->waitForFinished(30'000));
  EXPECT_EQ(later->exitCode(), 0);
  expectActive(second, *running);
  EXPECT_TRUE(eventually([&] { return !lockPid(first).has_value(); })) << "the first document's lock stays";
  expectQuitsCleanly(*running);
}

TEST_F(ProgramLaunch, ASecondLaunchHandsALinkAndAFileUrlToTheRunningOne) {
  const QString first = path(QStringLiteral("documents/First.pvdb"));
  const QString second = path(QStringLiteral("documents/Second Ledger.pvdb"));
  makeTwoAccountDocument(first);
  makeTwoAccountDocument(second);
  const std::unique_ptr<QProcess> running = start({first});
  expectActive(first, *running);

  // The link first: the file still reaches the running launch, by its
  // decoded path.
  const QString fileUrl = QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded);
  ASSERT_TRUE(fileUrl.contains(QStringLiteral("%20")));
  const std::unique_ptr<QProcess> later =
      start({QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=t0k3n"), fileUrl});
  ASSERT_TRUE(later->waitForFinished(30'000));
  EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later->exitCode(), 0) << "the running launch did not take the hand-over";
  expectActive(second, *running);

  // A link alone is taken too, and opens no document of its own.
  const std::unique_ptr<QProcess> linkOnly = start({QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=x")});
  ASSERT_TRUE(linkOnly->waitForFinished(30'000));
  EXPECT_EQ(linkOnly->exitCode(), 0);
  EXPECT_EQ(lastActive(), second);
  expectQuitsCleanly(*running);
}

}  // namespace
}  // namespace pv
