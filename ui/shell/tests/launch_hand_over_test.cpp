#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

#include <memory>
#include <vector>

#include "core/tests/test_application.h"
#include "core/testing/fake_clock.h"

#include "app/platform/method_channel.h"
#include "ui/shell/host/host_channel.h"
#include "ui/shell/host/launch_hand_over.h"

namespace pv {
namespace {

using ::testing::ElementsAre;

TEST(LaunchRequests, SortsFilesFromLinksAndMakesPathsAbsolute) {
  const LaunchRequests sorted = launchRequestsOf(
      {QStringLiteral("Household.pvdb"), QStringLiteral("/docs/../docs/Budget.pvdb"),
       QStringLiteral("file:///docs/My%20Ledger.pvdb"), QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=t"),
       QStringLiteral("https://example.com/x"), QString(), QStringLiteral("C:notes.pvdb"), QStringLiteral("odd:name.pvdb")},
      QStringLiteral("/home/ada"));
  EXPECT_THAT(sorted.files, ElementsAre(QStringLiteral("/home/ada/Household.pvdb"), QStringLiteral("/docs/Budget.pvdb"),
                                        QStringLiteral("/docs/My Ledger.pvdb"), QStringLiteral("/home/ada/C:notes.pvdb")));
  EXPECT_THAT(sorted.urls, ElementsAre(QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=t"),
                                       QStringLiteral("https://example.com/x"), QStringLiteral("odd:name.pvdb")));
}

TEST(LaunchRequests, AnArgumentNamingAnExistingFileIsAFileAndTheOwnLinksStayLinks) {
  QTemporaryDir launchFolder;
  ASSERT_TRUE(launchFolder.isValid());
  const QDir folder(launchFolder.path());
  for (const QString& name : {QStringLiteral("Q1:2024.pvdb"), QStringLiteral("Q2:2024/Budget.pvdb"),
                              QStringLiteral("pennyvane-loftdesk:splits/join")}) {
    ASSERT_TRUE(folder.mkpath(QFileInfo(folder.filePath(name)).path()));
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
  }
  struct Case {
    QString argument;
    QString file;  // absolute; empty when the argument is a link
  };
  const Case cases[] = {
      {QStringLiteral("Q1:2024.pvdb"), folder.filePath(QStringLiteral("Q1:2024.pvdb"))},
      {QStringLiteral("./Q1:2024.pvdb"), folder.filePath(QStringLiteral("Q1:2024.pvdb"))},
      {QStringLiteral("Q2:2024/Budget.pvdb"), folder.filePath(QStringLiteral("Q2:2024/Budget.pvdb"))},
      {folder.filePath(QStringLiteral("Q1:2024.pvdb")), folder.filePath(QStringLiteral("Q1:2024.pvdb"))},
      // Named nothing, a text with a scheme is a link.
      {QStringLiteral("Q3:2024.pvdb"), {}},
      {QStringLiteral("https://example.com/x"), {}},
      // This program's links are links even where a file of that name exists.
      {QStringLiteral("pennyvane-loftdesk:splits/join"), {}},
      {QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=t"), {}},
      {QStringLiteral("file:Q1:2024.pvdb"), folder.filePath(QStringLiteral("Q1:2024.pvdb"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.toStdString());
    const LaunchRequests sorted = launchRequestsOf({c.argument}, folder.path());
    const LaunchRequests wanted =
        c.file.isEmpty() ? LaunchRequests{{}, {c.argument}} : LaunchRequests{{c.file}, {}};
    EXPECT_EQ(sorted.files, wanted.files);
    EXPECT_EQ(sorted.urls, wanted.urls);
  }
}

class LaunchHandOver : public ::testing::Test {
 protected:
  LaunchHandOver() : server(channel, [this] { ++arrivals; }, nullptr, &clock) {
    channel.application().setMethodCallHandler([this](const QString& method, const QVariant& argument) {
      delivered << method + QLatin1Char(' ') + argument.toString();
      return replyValue();
    });
    (void)channel.application().invokeMethod(QStringLiteral("ready"));
  }
  // A later launch runs on its own thread: its waits block.
  bool handOver(const LaunchRequests& requests) {
    QFuture<bool> taken = QtConcurrent::run([name = name, requests] { return handToRunningLaunch(name, requests); });
    while (!taken.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return taken.result();
  }
  // Writes raw bytes as a peer would and waits until the receiver hangs up.
  void sendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write(bytes);
    socket.flush();
    QDeadlineTimer deadline(3000);
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  static QByteArray frame(const QString& label, const QStringList& files, quint32 claimedLength = 0) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << label << files << QStringList();
    QByteArray framed;
    QDataStream head(&framed, QIODevice::WriteOnly);
    head << (claimedLength != 0 ? claimedLength : static_cast<quint32>(body.size()));
    return framed + body;
  }

  FakeClock clock;
  QTemporaryDir folder;
  QString name = QDir(folder.path()).filePath(QStringLiteral("hand-over"));
  DocumentsHostChannel channel;
  LaunchHandOverServer server;
  QStringList delivered;
  int arrivals = 0;
};

TEST_F(LaunchHandOver, NobodyTakesItWhileNoLaunchRuns) {
  EXPECT_FALSE(handOver({{QStringLiteral("/docs/a.pvdb")}, {}}));
}

TEST_F(LaunchHandOver, TheRunningLaunchOpensFilesFirstThenLinks) {
  ASSERT_TRUE(server.listen(name));
  EXPECT_TRUE(handOver({{QStringLiteral("/docs/a.pvdb"), QStringLiteral("/docs/b.pvdb")},
                        {QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=t")}}));
  testsupport::spinUntil([&] { return arrivals > 0 && delivered.size() >= 3; });
  EXPECT_THAT(delivered, ElementsAre(QStringLiteral("openFile /docs/a.pvdb"), QStringLiteral("openFile /docs/b.pvdb"),
                                     QStringLiteral("openUrl pennyvane-loftdesk://splits/join?claimToken=t")));
  EXPECT_EQ(arrivals, 1);
}

TEST_F(LaunchHandOver, DropsWhatIsNotAWholeHandOverOfThisVersion) {
  ASSERT_TRUE(server.listen(name));
  const std::pair<const char*, QByteArray> cases[] = {
      {"another version", frame(QStringLiteral("pennyvane/hand-over/v2"), {QStringLiteral("/docs/a.pvdb")})},
      {"claims more than 1 MiB", frame(QStringLiteral("pennyvane/hand-over/v1"), {QStringLiteral("/docs/a.pvdb")},
                                       (1u << 20) + 1)},
      {"not a stream", QByteArray("\x00\x00\x00\x04junk", 8)},
      {"a relative path", frame(QStringLiteral("pennyvane/hand-over/v1"), {QStringLiteral("docs/a.pvdb")})},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    sendRaw(bytes);
    EXPECT_TRUE(delivered.isEmpty());
  }
}

// Lowers this process's limit of open files for the test's length.
class ScopedFileLimit {
 public:
  explicit ScopedFileLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  ScopedFileLimit(const ScopedFileLimit&) = delete;
  ScopedFileLimit& operator=(const ScopedFileLimit&) = delete;

 private:
  rlimit saved_{};
};

rlim_t openFiles() { return static_cast<rlim_t>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

TEST_F(LaunchHandOver, IdleConnectionsNeverUseUpTheOpenFilesAndTimeOut) {
  ASSERT_TRUE(server.listen(name));
  // The connections' two ends together are more than the limit allows,
  // which held open on both sides would close the server for good.
  constexpr int kIdle = 1100;
  const ScopedFileLimit limit(openFiles() + kIdle + 2 * LaunchHandOverServer::kMaxWaiting);
  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < kIdle; ++i) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(name);
    ASSERT_TRUE(socket->waitForConnected(3000)) << i;
    idle.push_back(std::move(socket));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  QDeadlineTimer deadline(10'000);
  while (std::any_of(idle.begin(), idle.end() - LaunchHandOverServer::kMaxWaiting,
                     [](const auto& s) { return s->state() == QLocalSocket::ConnectedState; }) &&
         !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_TRUE(server.isListening());
  EXPECT_EQ(server.waitingConnections(), LaunchHandOverServer::kMaxWaiting);
  // The oldest went; the newest wait until their time is up.
  EXPECT_TRUE(std::none_of(idle.begin(), idle.end() - LaunchHandOverServer::kMaxWaiting,
                           [](const auto& s) { return s->state() == QLocalSocket::ConnectedState; }));
  EXPECT_TRUE(handOver({{QStringLiteral("/docs/a.pvdb")}, {}}));
  clock.advance(LaunchHandOverServer::kIdleLimit);
  deadline.setRemainingTime(10'000);
  while (std::any_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() == QLocalSocket::ConnectedState; }) &&
         !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(server.waitingConnections(), 0U);
  EXPECT_TRUE(std::none_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() == QLocalSocket::ConnectedState; }));
  EXPECT_TRUE(handOver({{QStringLiteral("/docs/b.pvdb")}, {}}));
  testsupport::spinUntil([&] { return arrivals >= 2 && delivered.size() >= 2; });
  EXPECT_THAT(delivered, ElementsAre(QStringLiteral("openFile /docs/a.pvdb"), QStringLiteral("openFile /docs/b.pvdb")));
}

TEST_F(LaunchHandOver, TakesOverTheSocketOfALaunchThatDied) {
  QFile left(name);
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.close();
  ASSERT_TRUE(server.listen(name));
  EXPECT_TRUE(handOver({{QStringLiteral("/docs/a.pvdb")}, {}}));
}

}  // namespace
}  // namespace pv
