// A computer for the document lock's tests: which pids run which programs,
// whether ps can run at all and what kill(pid, 0) reports.
#pragma once

#include <QStringList>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "documents/lock/lock_platform.h"

namespace pv::testsupport {

inline constexpr qint64 kOurPid = 4242;

struct FakeComputer {
  std::map<qint64, QString> running;  // pid → the name ps prints
  bool psRuns = true;
  KillProbe kill{-1, ESRCH};
  std::vector<QStringList> psCalls;
  std::mutex mutex;

  std::optional<ProcessRun> ps(const QStringList& arguments) {
    const std::lock_guard lock(mutex);
    psCalls.push_back(arguments);
    if (!psRuns) return std::nullopt;
    const auto found = running.find(arguments.last().toLongLong());
    if (found == running.end()) return ProcessRun{1, {}};
    if (arguments.first() == QStringLiteral("-o")) return ProcessRun{0, found->second.toUtf8() + '\n'};
    return ProcessRun{0, QByteArray("    PID TTY          TIME CMD\n")};
  }
};

inline LockPlatform fakePlatform(const std::shared_ptr<FakeComputer>& computer, qint64 pid = kOurPid,
                                 std::optional<QString> host = QStringLiteral("desk")) {
  LockPlatform platform;
  platform.runProcess = [computer](const QString& program, const QStringList& arguments) -> std::optional<ProcessRun> {
    if (program != QStringLiteral("ps")) return std::nullopt;
    return computer->ps(arguments);
  };
  platform.probeKill = [computer](qint64) { return computer->kill; };
  platform.hostName = std::move(host);
  platform.processId = pid;
  platform.programName = QStringLiteral("pv_documents_tests");
  platform.os = QStringLiteral("linux");
  return platform;
}

}  // namespace pv::testsupport
