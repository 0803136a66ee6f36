// A child process for the sync kill trials: one device of the harness runs a
// push or a pull of its document against a fake store that the trial serves
// from its own process, and waits there to be ended with SIGKILL.
//
//   pv_cloud_sync_kill_trial <push|pull> <folder> <store origin> <token> <device id>
//
// It prints "operation started" once the document is open, then "done <n>"
// (records pushed, or records written by the pull) or "failed: <what>", and
// waits: the trial kills it whichever it printed. Ends by itself with exit
// code 3 after a minute nobody ended it.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <exception>
#include <string>

#include "cloud/testing/two_device_harness.h"

namespace pv {
namespace {

std::string textOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList args = application.arguments();
  if (args.size() < 6 || (args[1] != u"push" && args[1] != u"pull")) {
    std::fprintf(stderr, "usage: push|pull <folder> <store origin> <token> <device id>\n");
    return 2;
  }
  FakeClock clock(QDateTime::fromSecsSinceEpoch(1'711'880'130, QTimeZone::utc()));
  testing::DeviceSetup setup;
  setup.folder = args[2];
  setup.storeOrigin = args[3];
  setup.token = args[4];
  setup.deviceId = args[5];
  setup.clock = &clock;
  testing::SyncDevice device(setup);
  say("operation started");
  try {
    const qint64 n = args[1] == u"push" ? device.push() : device.pull().applied;
    say("done " + std::to_string(n));
  } catch (...) {
    say("failed: " + textOf(std::current_exception()));
  }
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 60'000) QThread::msleep(20);
  return 3;
}

}  // namespace
}  // namespace pv

int main(int argc, char** argv) { return pv::main(argc, argv); }
