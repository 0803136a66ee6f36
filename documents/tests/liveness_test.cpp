#include "documents/lock/liveness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "documents/lock/lock_platform.h"
#include "documents/tests/fake_computer.h"

namespace pv {
namespace {

using testsupport::FakeComputer;
using testsupport::fakePlatform;

constexpr qint64 kHolder = 777;

struct VerdictCase {
  const char* name;
  std::optional<QString> running;  // what ps prints for the holder; none: not running
  bool psRuns;
  KillProbe kill;
  qint64 pid;
  std::optional<QString> image;
  Liveness expected;
};

TEST(HolderLiveness, JudgesTheRecordedHolder) {
  const QString recorded = QStringLiteral("pv_documents_tests");
  const VerdictCase cases[] = {
      {"running, no image recorded", QStringLiteral("anything"), true, {}, kHolder, std::nullopt, Liveness::alive},
      {"running the recorded program", recorded, true, {}, kHolder, recorded, Liveness::alive},
      // Linux cuts the name at 15 characters.
      {"running a cut name", QStringLiteral("pv_documents_te"), true, {}, kHolder, recorded, Liveness::alive},
      {"ps prints a path", QStringLiteral("/opt/pv/pv_documents_tests"), true, {}, kHolder, recorded, Liveness::alive},
      {"pid now runs another program", QStringLiteral("bash"), true, {}, kHolder, recorded, Liveness::dead},
      {"ps prints no name", QStringLiteral("  "), true, {}, kHolder, recorded, Liveness::alive},
      {"not running", std::nullopt, true, {}, kHolder, recorded, Liveness::dead},
      {"no ps, kill succeeds", std::nullopt, false, {0, 0}, kHolder, recorded, Liveness::alive},
      {"no ps, kill EPERM", std::nullopt, false, {-1, EPERM}, kHolder, recorded, Liveness::alive},
      {"no ps, kill ESRCH", std::nullopt, false, {-1, ESRCH}, kHolder, recorded, Liveness::dead},
      {"no ps, kill EINVAL", std::nullopt, false, {-1, EINVAL}, kHolder, recorded, Liveness::unknown},
      // kill(-1, 0) would ask about every process there is.
      {"no ps, pid -1", std::nullopt, false, {0, 0}, -1, recorded, Liveness::unknown},
      {"no ps, pid past pid_t", std::nullopt, false, {0, 0}, qint64(1) << 40, recorded, Liveness::unknown},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto computer = std::make_shared<FakeComputer>();
    if (c.running.has_value()) computer->running[c.pid] = *c.running;
    computer->psRuns = c.psRuns;
    computer->kill = c.kill;
    EXPECT_EQ(isAlive(fakePlatform(computer), c.pid, c.image), c.expected);
  }
}

TEST(HolderLiveness, AsksThisComputer) {
  const LockPlatform platform = systemLockPlatform();
  EXPECT_EQ(platform.programName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(platform.os, QStringLiteral("linux"));
  // This process, under its real name, which is longer than ps prints.
  ASSERT_GT(platform.programName.size(), 15);
  EXPECT_EQ(isAlive(platform, platform.processId, platform.programName), Liveness::alive);
  EXPECT_EQ(isAlive(platform, platform.processId, QStringLiteral("SomeOtherProgram")), Liveness::dead);
  EXPECT_EQ(isAliveViaKillSyscall(platform, platform.processId), std::optional<bool>(true));

  // A shell that prints its own pid and ends.
  QProcess shell;
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
  ASSERT_TRUE(shell.waitForFinished());
  const qint64 endedPid = shell.readAllStandardOutput().trimmed().toLongLong();
  ASSERT_GT(endedPid, 0);
  EXPECT_EQ(isAlive(platform, endedPid, std::nullopt), Liveness::dead);
  EXPECT_EQ(isAliveViaKillSyscall(platform, endedPid), std::optional<bool>(false));
}

}  // namespace
}  // namespace pv
