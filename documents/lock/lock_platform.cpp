#include "documents/lock/lock_platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace pv {
namespace {

// ps answers at once; a hung child must not hold the lock's worker for long.
constexpr int kProcessTimeoutMs = 10000;

std::optional<ProcessRun> runQuietly(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, arguments, QIODevice::ReadOnly);
  if (!process.waitForStarted(kProcessTimeoutMs)) return std::nullopt;
  if (!process.waitForFinished(kProcessTimeoutMs)) {
    process.kill();
    process.waitForFinished(kProcessTimeoutMs);
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return ProcessRun{process.exitCode(), process.readAllStandardOutput()};
}

KillProbe probeProcess(qint64 pid) {
  errno = 0;
  const int result = ::kill(static_cast<pid_t>(pid), 0);
  return KillProbe{result, result == 0 ? 0 : errno};
}

QString runningProgramName() {
  if (QCoreApplication::instance() != nullptr) return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName();
}

}  // namespace

LockPlatform systemLockPlatform() {
  LockPlatform platform;
  platform.runProcess = &runQuietly;
  platform.probeKill = &probeProcess;
  const QString host = QSysInfo::machineHostName();
  if (!host.isEmpty()) platform.hostName = host;
  platform.processId = static_cast<qint64>(::getpid());
  platform.programName = runningProgramName();
  platform.os = QStringLiteral("linux");
  return platform;
}

}  // namespace pv
