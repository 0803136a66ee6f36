// Whether the process recorded in a lock row still runs on this computer.
// Blocking (child processes); call from the lock's worker threads.
#pragma once

#include <QString>

#include <optional>

namespace pv {

struct LockPlatform;

enum class Liveness { alive, dead, unknown };

// "ps -p <pid>": exit 0 and the image confirmed is alive, another exit is
// dead; when ps cannot run, the kernel is asked (isAliveViaKillSyscall).
[[nodiscard]] Liveness isAlive(const LockPlatform& platform, qint64 pid, const std::optional<QString>& image);

// True without a recorded image or without a live name; otherwise the
// recorded image equals the live name or begins with it (ps cuts names).
[[nodiscard]] bool confirmImage(const LockPlatform& platform, qint64 pid, const std::optional<QString>& image);

// The file name of "ps -o comm= -p <pid>"'s output, trimmed; none when ps
// fails or prints nothing.
[[nodiscard]] std::optional<QString> liveImageName(const LockPlatform& platform, qint64 pid);

// kill(pid, 0): 0 or EPERM is yes, ESRCH is no, anything else no answer. A
// pid that cannot name one process (not positive, or past pid_t) gets no
// answer without asking: 0 and negative ids probe whole process groups.
[[nodiscard]] std::optional<bool> isAliveViaKillSyscall(const LockPlatform& platform, qint64 pid);

}  // namespace pv
