#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/preferences/atomic_write.h"
#include "core/tests/test_application.h"
#include "update/engine/update_log.h"
#include "update/engine/update_state.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

using testsupport::spinUntil;

struct LogLines {
  std::vector<QString> lines;
  ScopedUpdateLogSink sink{[this](const QString& line) { lines.push_back(line); }};
};

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class BadShape : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TEST(UpdateLog, WritesTheMessageAndOnlyTheErrorsClassName) {
  EXPECT_EQ(updateLogLine(QStringLiteral("hello")), QStringLiteral("pennyvane-update: hello"));
  const auto error = std::make_exception_ptr(BadShape("/secret/path"));
  EXPECT_EQ(updateLogLine(QStringLiteral("failed"), error),
            QStringLiteral("pennyvane-update: failed (pv::(anonymous namespace)::BadShape)"));
  EXPECT_EQ(updateLogLine(QStringLiteral("x"), std::make_exception_ptr(42)), QStringLiteral("pennyvane-update: x (int)"));

  LogLines log;
  updateLog(QStringLiteral("one"), error);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_FALSE(log.lines[0].contains(QStringLiteral("secret")));
}

TEST(UpdateLog, SinkWritesLinesAndIgnoresAClosedStream) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath(QStringLiteral("log")).toLocal8Bit();
  std::FILE* stream = std::fopen(path.constData(), "w");
  ASSERT_NE(stream, nullptr);
  const UpdateLogSink sink = updateLogSinkFor(stream);
  sink(QStringLiteral("a"));
  sink(QStringLiteral("b"));
  std::fclose(stream);
  QFile file(QString::fromLocal8Bit(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("a\nb\n"));
  updateLogSinkFor(nullptr)(QStringLiteral("nothing happens"));
}

TEST(UpdateCheckState, ReadsTheFileAndTreatsBadDatesAsAbsent) {
  const UpdateCheckState state = readUpdateCheckState(
      R"({"etag":"W/\"1\"","lastVerifiedManifestPubDate":"2026-03-01T08:00:00.000Z",)"
      R"("consecutiveSignatureFailures":3,"lastCheckedAt":"not a date"})");
  EXPECT_EQ(state.etag, QStringLiteral("W/\"1\""));
  EXPECT_EQ(state.lastVerifiedManifestPubDate, QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()));
  EXPECT_EQ(state.consecutiveSignatureFailures, 3);
  EXPECT_FALSE(state.lastCheckedAt);
  EXPECT_EQ(readUpdateCheckState("{}"), UpdateCheckState{});
  EXPECT_EQ(readUpdateCheckState(R"({"etag":null,"consecutiveSignatureFailures":null})"), UpdateCheckState{});
}

TEST(UpdateCheckState, WritesTheKeysInOrderAndReadsThemBack) {
  UpdateCheckState state;
  state.etag = QStringLiteral("e");
  state.lastCheckedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15, 250), QTimeZone::utc());
  state.lastVerifiedManifestPubDate = QDateTime(QDate(2026, 11, 30), QTime(23, 0), Qt::LocalTime);
  const QByteArray json = updateCheckStateJson(state);
  EXPECT_EQ(json.toStdString(), std::string(R"({"etag":"e","lastVerifiedManifestPubDate":"2026-11-30T23:00:00.000",)"
                             R"("consecutiveSignatureFailures":0,"lastCheckedAt":"2026-12-01T09:30:15.250Z"})"));
  EXPECT_EQ(readUpdateCheckState(json), state);
  EXPECT_EQ(updateCheckStateJson({}).toStdString(), std::string(R"({"etag":null,"lastVerifiedManifestPubDate":null,)"
                                                 R"("consecutiveSignatureFailures":0,"lastCheckedAt":null})"));
}

// Every bad shape of either file: logged, and the store starts empty.
TEST(UpdateStateFiles, BadShapesAreLoggedAndStartFresh) {
  struct Case {
    const char* file;
    QByteArray bytes;
  };
  const Case cases[] = {
      {kUpdateCheckStateFile, "not json"},
      {kUpdateCheckStateFile, "[1]"},
      {kUpdateCheckStateFile, R"({"etag":"kept?","consecutiveSignatureFailures":"2"})"},
      {kUpdateCheckStateFile, R"({"consecutiveSignatureFailures":1.5})"},
      {kUpdateCheckStateFile, R"({"etag":7})"},
      {kUpdateCheckStateFile, R"({"lastCheckedAt":true,"etag":"e"})"},
      {kUpdateInstallStateFile, "{"},
      {kUpdateInstallStateFile, R"({"persistedInstalledSequence":"3"})"},
      {kUpdateInstallStateFile, R"({"persistedInstalledSequence":3,"failedInstallAttempts":[]})"},
      {kUpdateInstallStateFile, R"({"persistedInstalledSequence":3,"failedInstallAttempts":{"x1":2}})"},
      {kUpdateInstallStateFile, R"({"failedInstallAttempts":{"4":"2"}})"},
  };
  const QString checkLine = QStringLiteral("pennyvane-update: the update check-state file is unreadable (starting fresh)");
  const QString installLine = QStringLiteral("pennyvane-update: the update state file is unreadable (starting fresh)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    QTemporaryDir dir;
    writeFile(dir.filePath(QString::fromLatin1(c.file)), c.bytes);
    LogLines log;
    const bool check = QByteArray(c.file) == kUpdateCheckStateFile;
    if (check) {
      EXPECT_EQ(FileUpdateCheckStateStore::load(dir.path(), std::make_shared<AtomicFileWriter>())->state(),
                UpdateCheckState{});
    } else {
      EXPECT_EQ(FileUpdateStateStore::load(dir.path())->state(), UpdateInstallState{});
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].startsWith(check ? checkLine : installLine)) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].endsWith(QStringLiteral("(pv::UpdateStateFormatError)")));
  }
}

TEST(UpdateStateFiles, MissingFilesAreEmptyWithoutALogLine) {
  QTemporaryDir dir;
  LogLines log;
  EXPECT_EQ(FileUpdateCheckStateStore::load(dir.path(), std::make_shared<AtomicFileWriter>())->state(),
            UpdateCheckState{});
  EXPECT_EQ(FileUpdateStateStore::load(dir.path())->state(), UpdateInstallState{});
  EXPECT_TRUE(log.lines.empty());
}

TEST(UpdateStateFiles, ReadsTheInstallState) {
  QTemporaryDir dir;
  writeFile(dir.filePath(QString::fromLatin1(kUpdateInstallStateFile)),
            R"({"persistedInstalledSequence":12,"failedInstallAttempts":{"13":2,"-1":1}})");
  const UpdateInstallState state = FileUpdateStateStore::load(dir.path())->state();
  EXPECT_EQ(state.persistedInstalledSequence, 12);
  EXPECT_EQ(state.failedInstallAttempts, (std::map<qint64, qint64>{{13, 2}, {-1, 1}}));
}

TEST(UpdateStateFiles, LastCheckedWritesLandInCallOrder) {
  testsupport::ensureApplication();
  QTemporaryDir dir;
  writeFile(dir.filePath(QString::fromLatin1(kUpdateCheckStateFile)), R"({"etag":"kept"})");
  const auto store = FileUpdateCheckStateStore::load(dir.path(), std::make_shared<AtomicFileWriter>());
  const QDateTime first(QDate(2026, 1, 1), QTime(10, 0), QTimeZone::utc());
  const QDateTime second = first.addSecs(60);
  store->setLastCheckedAt(first);
  store->setLastCheckedAt(second);
  const QFuture<void> last = store->pendingWrite();
  ASSERT_TRUE(spinUntil([&] { return last.isFinished(); }));
  QFile file(store->file());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const UpdateCheckState read = readUpdateCheckState(file.readAll());
  EXPECT_EQ(read.lastCheckedAt, second);
  EXPECT_EQ(read.etag, QStringLiteral("kept"));
}

TEST(UpdateCycle, NextCheckDelayJittersAroundADay) {
  using std::chrono::hours;
  using std::chrono::microseconds;
  EXPECT_EQ(nextCheckDelay(0.0), microseconds(std::chrono::minutes(21 * 60 + 36)));
  EXPECT_EQ(nextCheckDelay(0.5), hours(24));
  const microseconds top = nextCheckDelay(std::nextafter(1.0, 0.0));
  EXPECT_LT(top, microseconds(std::chrono::minutes(26 * 60 + 24)));
  EXPECT_GT(top, microseconds(std::chrono::minutes(26 * 60 + 23)));
  for (int i = 0; i < 50; ++i) {
    const microseconds delay = nextCheckDelay();
    EXPECT_GE(delay, nextCheckDelay(0.0));
    EXPECT_LT(delay, microseconds(std::chrono::minutes(26 * 60 + 24)));
  }
}

TEST(UpdateCycle, GateReleasesOnceAndOnlyItsOwnCycle) {
  UpdateCycleGate& gate = UpdateCycleGate::instance();
  const UpdateCycleGate::Begun first = gate.begin();
  const QFuture<void> firstSignal = *gate.currentCycle();
  const UpdateCycleGate::Begun second = gate.begin();
  first.release();
  EXPECT_TRUE(firstSignal.isFinished());
  ASSERT_TRUE(gate.currentCycle());  // the second is still running
  first.release();
  second.release();
  second.release();
  EXPECT_FALSE(gate.currentCycle());
}

TEST(UpdateCycle, PlatformKeyIsUnsupportedAndTheAddressesAreOnTheHost) {
  EXPECT_THROW((void)currentUpdatePlatformKey(), UnsupportedOperationError);
  UpdateBuildSettings settings;
  settings.host = QStringLiteral("updates.example.org");
  settings.primaryKeyHex = QString(64, QLatin1Char('a'));
  settings.standbyKeyHex = QString(64, QLatin1Char('b'));
  const UpdateFeedSelection selection = UpdateFeedSelection::select(settings);
  EXPECT_EQ(updateManifestUrl(selection), QStringLiteral("https://updates.example.org/loftdesk/stable/manifest.json"));
  EXPECT_EQ(updateSignatureUrl(selection),
            QStringLiteral("https://updates.example.org/loftdesk/stable/manifest.json.sig"));
}

TEST(FreeSpace, DfOutputParsing) {
  struct Case {
    QByteArray output;
    qint64 bytes;
  };
  const Case cases[] = {
      {"Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/sda1 100 50 12345 50% /\n", 12641280},
      {"  Filesystem 1K-blocks Used Available\n\t/dev/x   9   8   0   1% /  \n\n", 0},
      {"Filesystem 1K-blocks Used Available Use% Mounted on\n", kAssumedFreeSpaceBytes},
      {"Filesystem 1K-blocks Used Available\n/dev/sda1 100 50\n", kAssumedFreeSpaceBytes},
      {"Filesystem 1K-blocks Used Available\n/dev/sda1 100 50 many 1% /\n", kAssumedFreeSpaceBytes},
      {"Filesystem 1K-blocks Used Available\n/dev/sda1 100 50 -3 1% /\n", kAssumedFreeSpaceBytes},
      {"h\n/dev/sda1 1 1 99999999999999999999 1% /\n", kAssumedFreeSpaceBytes},
      {"h\n/dev/sda1 1 1 4503599627370496 1% /\n", kAssumedFreeSpaceBytes},
      {"h\n/dev/sda1 1 1 4503599627370495 1% /\n", qint64{4503599627370495} * 1024},
      {"", kAssumedFreeSpaceBytes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(availableBytesFromDf(c.output), c.bytes) << c.output.toStdString();
  }
}

TEST(FreeSpace, ProbesARealFolder) {
  testsupport::ensureApplication();
  QTemporaryDir dir;
  LogLines log;
  const QFuture<qint64> bytes = probeAvailableDiskSpaceBytes(dir.path());
  ASSERT_TRUE(spinUntil([&] { return bytes.isFinished(); }));
  EXPECT_GT(bytes.result(), 0);
  EXPECT_LT(bytes.result(), kAssumedFreeSpaceBytes);
  // A path df cannot measure still gives "enough", without a log line.
  const QFuture<qint64> missing = probeAvailableDiskSpaceBytes(dir.filePath(QStringLiteral("missing/deeper")));
  ASSERT_TRUE(spinUntil([&] { return missing.isFinished(); }));
  EXPECT_EQ(missing.result(), kAssumedFreeSpaceBytes);
  EXPECT_TRUE(log.lines.empty());
}

TEST(ReadyTree, ChecksEachEntryAsItsKind) {
  QTemporaryDir dir;
  const QDir root(dir.path());
  EXPECT_FALSE(readyTreeCanLaunch(dir.path()));
  ASSERT_TRUE(root.mkpath(QStringLiteral("Contents/MacOS")));
  ASSERT_TRUE(root.mkpath(QStringLiteral("Contents/Frameworks/LoftdeskEngine.framework")));
  ASSERT_TRUE(root.mkpath(QStringLiteral("Contents/Frameworks/App.framework")));
  EXPECT_FALSE(readyTreeCanLaunch(dir.path()));  // no executable
  ASSERT_TRUE(root.mkpath(QStringLiteral("Contents/MacOS/Pennyvane Loftdesk")));
  EXPECT_FALSE(readyTreeCanLaunch(dir.path()));  // a folder in its place
  ASSERT_TRUE(root.rmdir(QStringLiteral("Contents/MacOS/Pennyvane Loftdesk")));
  writeFile(root.filePath(QStringLiteral("Contents/MacOS/Pennyvane Loftdesk")), "x");
  EXPECT_TRUE(readyTreeCanLaunch(dir.path()));
  ASSERT_TRUE(root.rmdir(QStringLiteral("Contents/Frameworks/App.framework")));
  EXPECT_FALSE(readyTreeCanLaunch(dir.path()));
}

}  // namespace
}  // namespace pv
