#include "documents/lock/liveness.h"

#include <QStringList>

#include <cerrno>
#include <limits>

#include "documents/lock/lock_platform.h"

namespace pv {
namespace {

const QString kPs = QStringLiteral("ps");

}  // namespace

Liveness isAlive(const LockPlatform& platform, qint64 pid, const std::optional<QString>& image) {
  const std::optional<ProcessRun> run = platform.runProcess(kPs, {QStringLiteral("-p"), QString::number(pid)});
  if (!run.has_value()) {
    const std::optional<bool> answer = isAliveViaKillSyscall(platform, pid);
    if (!answer.has_value()) return Liveness::unknown;
    return *answer ? Liveness::alive : Liveness::dead;
  }
  if (run->exitCode != 0) return Liveness::dead;
  // The pid may now belong to another program.
  return confirmImage(platform, pid, image) ? Liveness::alive : Liveness::dead;
}

bool confirmImage(const LockPlatform& platform, qint64 pid, const std::optional<QString>& image) {
  if (!image.has_value()) return true;
  const std::optional<QString> live = liveImageName(platform, pid);
  if (!live.has_value()) return true;
  return image->startsWith(*live);
}

std::optional<QString> liveImageName(const LockPlatform& platform, qint64 pid) {
  const std::optional<ProcessRun> run = platform.runProcess(
      kPs, {QStringLiteral("-o"), QStringLiteral("comm="), QStringLiteral("-p"), QString::number(pid)});
  if (!run.has_value() || run->exitCode != 0) return std::nullopt;
  const QString printed = QString::fromLocal8Bit(run->output).trimmed();
  if (printed.isEmpty()) return std::nullopt;
  const QString name = printed.mid(printed.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<bool> isAliveViaKillSyscall(const LockPlatform& platform, qint64 pid) {
  if (pid <= 0 || pid > std::numeric_limits<int>::max()) return std::nullopt;
  const KillProbe probe = platform.probeKill(pid);
  if (probe.result == 0) return true;
  if (probe.error == EPERM) return true;
  if (probe.error == ESRCH) return false;
  return std::nullopt;
}

}  // namespace pv
