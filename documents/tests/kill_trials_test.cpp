// Kill trials: a child process runs enabling encryption, a password change
// or a restore on a small document and is ended with SIGKILL once each file
// step in turn is on disk; the survivor must open as the application opens
// it, with the old state or the new one, whole (integrity check, every
// committed transaction), with no working file, plain copy or old key slot
// left behind. The child is pv_documents_kill_trial, built beside this
// binary (PV_KILL_TRIAL_HELPER overrides); it uses the cheap stand-in for
// the key derivation.
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <set>
#include <string>

namespace pv {
namespace {

constexpr int kTransactions = 12;

QString helperPath() {
  const QString set = qEnvironmentVariable("PV_KILL_TRIAL_HELPER");
  if (!set.isEmpty()) return set;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pv_documents_kill_trial"));
}

struct Ran {
  bool killed = false;
  int exitCode = 0;
  QString output;
};

Ran runHelper(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // The trial checks what a killed process leaves on disk, not what one
  // leaves allocated: a leak report at a child's exit (once, under load, of
  // memory the crypto library allocated, its callers not traceable) would
  // fail the step as a fault of the document.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  if (!sanitizer.isEmpty()) {
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral(":detect_leaks=0"));
  }
  process.setProcessEnvironment(environment);
  process.start(helperPath(), arguments);
  if (!process.waitForFinished(120'000)) {
    process.kill();
    process.waitForFinished();
    return {false, -1, QStringLiteral("timed out: ") + QString::fromUtf8(process.readAll())};
  }
  const QString output = QString::fromUtf8(process.readAll());
  if (process.exitStatus() != QProcess::CrashExit) return {false, process.exitCode(), output};
  // Only the trial's own SIGKILL is a kill; any other signal is a crash.
  if (process.exitCode() == SIGKILL) return {true, 0, output};
  return {false, -1, QStringLiteral("ended by signal %1: ").arg(process.exitCode()) + output};
}

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator entries(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    const QString file = entries.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
    QDir().mkpath(QFileInfo(target).absolutePath());
    ASSERT_TRUE(QFile::copy(file, target)) << file.toStdString();
  }
}

class KillTrials : public ::testing::TestWithParam<const char*> {};

TEST_P(KillTrials, AProcessEndedAtAnyStepLeavesADocumentThatOpensWhole) {
  ASSERT_TRUE(QFileInfo(helperPath()).isExecutable()) << helperPath().toStdString();
  const QString scenario = QString::fromLatin1(GetParam());
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid()) << "no temporary folder: " << base.errorString().toStdString();
  // The trial always runs at the same path: backups and the lock are kept
  // by the document's path.
  const QString trial = QDir(base.path()).filePath(QStringLiteral("trial"));
  const QString prepared = QDir(base.path()).filePath(QStringLiteral("prepared"));
  for (const QStringList& step : {QStringList{QStringLiteral("make"), trial, QString::number(kTransactions)},
                                  QStringList{QStringLiteral("prepare"), trial, scenario}}) {
    const Ran made = runHelper(step);
    ASSERT_FALSE(made.killed) << made.output.toStdString();
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
  }
  copyFolder(trial, prepared);

  std::set<std::string> outcomes;
  int killedAt = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE(step);
    ASSERT_LT(step, 60);
    ASSERT_TRUE(QDir(trial).removeRecursively());
    copyFolder(prepared, trial);
    const Ran ran = runHelper({QStringLiteral("run"), trial, scenario, QString::number(step)});
    if (!ran.killed) {
      ASSERT_EQ(ran.exitCode, 0) << ran.output.toStdString();
      EXPECT_THAT(ran.output.toStdString(), ::testing::HasSubstr("steps " + std::to_string(step - 1)));
    } else {
      killedAt = step;
    }
    const Ran checked = runHelper({QStringLiteral("check"), trial, scenario});
    const std::string lastStep = ran.output.trimmed().section(QLatin1Char('\n'), -1).toStdString();
    ASSERT_EQ(checked.exitCode, 0) << "after " << lastStep << ": " << checked.output.toStdString();
    outcomes.insert(checked.output.trimmed().section(QLatin1Char('\n'), -1).toStdString());
    if (!ran.killed) {
      // The finished operation leaves the new state.
      EXPECT_THAT(checked.output.toStdString(), ::testing::HasSubstr("ok after"));
      break;
    }
  }
  EXPECT_GE(killedAt, 3);
  // Early ends leave the old state, late ones the new.
  EXPECT_THAT(outcomes, ::testing::UnorderedElementsAre("ok before", "ok after"));
}

INSTANTIATE_TEST_SUITE_P(Operations, KillTrials,
                         ::testing::Values("enable", "change-password", "restore-plain", "restore-encrypted"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace pv
