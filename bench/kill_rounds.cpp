// Kill rounds on a document of generated transactions (100,000 by default):
// for each operation (enabling encryption, a password change, a plain and an
// encrypted restore) the kill-trial child of the documents tests is ended
// once at each file step and then at random moments of the operation, and
// every survivor is checked as the application would open it. A random
// moment is drawn over the operation's own time, measured in its unended
// run, from the helper's "operation started". Run on demand; prints one line
// per round and a summary per operation.
//
//   kill_rounds [--transactions N] [--random N] [--helper PATH] [--seed N]
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "database/database.h"

namespace {

struct Ran {
  bool killed = false;
  int exitCode = 0;
  QString output;
  qint64 millis = 0;     // the whole process
  qint64 operationMs = 0;  // from "operation started" to the end
};

constexpr char kStarted[] = "operation started";

// Runs the helper; with `killAfterMs` set, ends it with SIGKILL that long
// after its operation started unless it finished first.
Ran runHelper(const QString& helper, const QStringList& arguments, int killAfterMs = -1) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer took;
  took.start();
  process.start(helper, arguments);
  QByteArray output;
  qint64 startedAt = -1;
  while (startedAt < 0 && process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(50);
    output += process.readAll();
    if (output.contains(kStarted)) startedAt = took.elapsed();
  }
  if (startedAt >= 0 && killAfterMs >= 0 && !process.waitForFinished(killAfterMs)) process.kill();
  if (!process.waitForFinished(900'000)) {
    process.kill();
    process.waitForFinished();
  }
  output += process.readAll();
  const qint64 ended = took.elapsed();
  return {process.exitStatus() == QProcess::CrashExit, process.exitCode(), QString::fromUtf8(output), ended,
          startedAt >= 0 ? ended - startedAt : 0};
}

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator entries(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    const QString file = entries.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(file, target);
  }
}

QString lastLine(const QString& output) { return output.trimmed().section(QLatin1Char('\n'), -1); }

struct Tally {
  int stepRounds = 0;
  int randomRounds = 0;
  std::map<std::string, int> outcomes;  // "ok before", "ok after", "fault: ..."
  int faults = 0;
  qint64 operationMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList args = application.arguments();
  int transactions = 100'000;
  int randomRounds = 8;
  quint32 seed = 20240601;
  QString helper = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../documents/pv_documents_kill_trial"));
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == u"--transactions") transactions = args[i + 1].toInt();
    if (args[i] == u"--random") randomRounds = args[i + 1].toInt();
    if (args[i] == u"--helper") helper = args[i + 1];
    if (args[i] == u"--seed") seed = args[i + 1].toUInt();
  }
  if (!QFileInfo(helper).isExecutable()) {
    std::fprintf(stderr, "no kill-trial helper at %s\n", qPrintable(helper));
    return 2;
  }
  QRandomGenerator random(seed);
  QTemporaryDir base;
  if (!base.isValid()) {
    std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(base.errorString()));
    return 2;
  }
  const QString model = QDir(base.path()).filePath(QStringLiteral("model"));
  {
    QDir().mkpath(QDir(model).filePath(QStringLiteral("docs")));
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(QDir(model).filePath(QStringLiteral("docs/Budget.pvdb")), false, services);
    const pv::GeneratedDocument made = pv::generateDocument(*db, pv::DocumentShape{.transactions = transactions});
    db->close().waitForFinished();
    std::printf("document: %lld transactions, %.1f MiB\n", static_cast<long long>(made.transactions),
                static_cast<double>(QFileInfo(QDir(model).filePath(QStringLiteral("docs/Budget.pvdb"))).size()) /
                    (1024.0 * 1024.0));
  }

  const QString trial = QDir(base.path()).filePath(QStringLiteral("trial"));
  const QString prepared = QDir(base.path()).filePath(QStringLiteral("prepared"));
  std::map<std::string, Tally> tallies;
  int totalFaults = 0;
  for (const char* scenario : {"enable", "change-password", "restore-plain", "restore-encrypted"}) {
    Tally& tally = tallies[scenario];
    const QString name = QString::fromLatin1(scenario);
    QDir(trial).removeRecursively();
    QDir(prepared).removeRecursively();
    copyFolder(model, trial);
    const Ran made = runHelper(helper, {QStringLiteral("prepare"), trial, name});
    if (made.killed || made.exitCode != 0) {
      std::printf("%s: prepare failed: %s\n", scenario, qPrintable(made.output));
      return 1;
    }
    copyFolder(trial, prepared);
    const auto round = [&](const QString& label, int step, int killAfterMs) {
      QDir(trial).removeRecursively();
      copyFolder(prepared, trial);
      const Ran ran = runHelper(helper, {QStringLiteral("run"), trial, name, QString::number(step)}, killAfterMs);
      const Ran checked = runHelper(helper, {QStringLiteral("check"), trial, name});
      const QString verdict = checked.exitCode == 0 ? lastLine(checked.output) : QStringLiteral("fault: ") + lastLine(checked.output);
      ++tally.outcomes[verdict.toStdString()];
      if (checked.exitCode != 0 || (!ran.killed && ran.exitCode != 0)) {
        ++tally.faults;
        ++totalFaults;
      }
      std::printf("%s %s: %s after %s (run %lld ms, check %lld ms)\n", scenario, qPrintable(label),
                  qPrintable(verdict), ran.killed ? qPrintable(lastLine(ran.output)) : "the whole operation",
                  static_cast<long long>(ran.millis), static_cast<long long>(checked.millis));
      std::fflush(stdout);
      return ran;
    };
    for (int step = 1; step < 100; ++step) {
      ++tally.stepRounds;
      const Ran ran = round(QStringLiteral("step %1").arg(step), step, -1);
      if (!ran.killed) {
        tally.operationMs = ran.operationMs;
        break;
      }
    }
    for (int i = 0; i < randomRounds; ++i) {
      ++tally.randomRounds;
      const int delay = static_cast<int>(random.bounded(static_cast<quint32>(std::max<qint64>(tally.operationMs, 1))));
      (void)round(QStringLiteral("random +%1 ms").arg(delay), 0, delay);
    }
  }
  std::printf("\nsummary (%d transactions)\n", transactions);
  for (const auto& [scenario, tally] : tallies) {
    std::printf("%s: %d step rounds, %d random rounds, %d faults, operation %lld ms;", scenario.c_str(),
                tally.stepRounds, tally.randomRounds, tally.faults, static_cast<long long>(tally.operationMs));
    for (const auto& [verdict, count] : tally.outcomes) std::printf(" %s x%d;", verdict.c_str(), count);
    std::printf("\n");
  }
  return totalFaults == 0 ? 0 : 1;
}
