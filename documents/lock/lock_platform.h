// What the document lock asks of the computer: child processes, the kernel's
// process probe, the host name, this process's id and program name. The
// system form talks to Linux; tests hand in their own. Immutable once made;
// the functions are called from the lock's worker threads.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pv {

struct ProcessRun {
  int exitCode = 0;
  QByteArray output;  // standard output
};

// The result of kill(pid, 0) and, when it is not 0, errno.
struct KillProbe {
  int result = 0;
  int error = 0;
};

struct LockPlatform {
  // Runs `program` with `arguments`, without input, and waits for its exit;
  // none when it cannot be run at all (missing, crashed, timed out).
  std::function<std::optional<ProcessRun>(const QString& program, const QStringList& arguments)> runProcess;
  std::function<KillProbe(qint64 pid)> probeKill;
  std::optional<QString> hostName;  // none when it cannot be read
  qint64 processId = 0;
  QString programName;  // file name of the running program, no directory
  QString os;           // written in the lock row; nothing reads it
};

// This computer: ps through QProcess, kill(2), QSysInfo::machineHostName().
[[nodiscard]] LockPlatform systemLockPlatform();

}  // namespace pv
