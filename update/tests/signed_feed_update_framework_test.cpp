#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/tests/test_application.h"
#include "update/feed/signed_feed_update_framework.h"
#include "update/feed/update_feed.h"
#include "update/testing/signed_feed_server.h"

namespace pv {
namespace {

using testsupport::spinUntil;

struct RecordedEvents : UpdateFrameworkEvents {
  std::optional<QString> feedAddress() override { return address; }
  void feedLoaded(const LoadedUpdateFeed& feed) override {
    seen << QStringLiteral("loaded");
    loaded = feed;
  }
  void foundUpdate() override { seen << QStringLiteral("found"); }
  void foundNoUpdate() override { seen << QStringLiteral("none"); }
  void willExtractUpdate() override { seen << QStringLiteral("extract"); }
  bool willInstallOnQuit(const QString& version, std::function<void()> action) override {
    seen << QStringLiteral("ready ") + version;
    installNow = std::move(action);
    return true;
  }
  void aborted(const UpdateFrameworkError& error) override {
    seen << QStringLiteral("aborted %1").arg(error.code);
    lastError = error;
  }
  [[nodiscard]] bool ended() const {
    return !seen.isEmpty() && (seen.last().startsWith(u"aborted") || seen.last().startsWith(u"ready"));
  }

  std::optional<QString> address;
  QStringList seen;
  std::optional<LoadedUpdateFeed> loaded;
  std::optional<UpdateFrameworkError> lastError;
  std::function<void()> installNow;
};

class SignedFeedFramework : public ::testing::Test {
 public:
  SignedFeedFramework() {
    testsupport::ensureApplication();
    package = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(4000, 'p');
    events.address = server.url("/feed.xml");
    serveFeed(feedItem(package.size(), key.sign(package)));
    server.serve("/p_1.2.0_amd64.deb", package);
  }

  QByteArray feedItem(qint64 length, const QByteArray& signature, const char* version = "1.2.0") {
    return testing::feedItem(QString::fromLatin1(version), server.url("/p_1.2.0_amd64.deb"), length, signature);
  }
  void serveFeed(const QByteArray& items) {
    const QByteArray feed = testing::feedOf(items);
    server.serve("/feed.xml", feed);
    server.serve("/feed.xml.sig", key.sign(feed));
  }
  SignedFeedOptions options() {
    return {key.publicBase64(), QStringLiteral("1.1.9"), staging(), [this](const QString& path) {
              handedOver << path;
              return QtFuture::makeReadyFuture(installerTakes);
            }};
  }
  QString staging() const { return support.filePath(QStringLiteral("updates/staging")); }
  QStringList staged() const { return QDir(staging()).entryList(QDir::Files | QDir::Hidden); }
  // Starts a framework and runs one check to its end.
  std::unique_ptr<SignedFeedUpdateFramework> check() {
    auto framework = std::make_unique<testing::LoopbackFeedFramework>(options());
    EXPECT_EQ(framework->start(events), std::nullopt);
    EXPECT_TRUE(framework->canCheckForUpdates());
    framework->checkInBackground();
    EXPECT_FALSE(framework->canCheckForUpdates());
    EXPECT_TRUE(spinUntil([&] { return events.ended(); })) << events.seen.join(u',').toStdString();
    EXPECT_TRUE(framework->canCheckForUpdates());
    return framework;
  }

  testing::ReleaseKey key;
  testing::FeedServer server;
  QTemporaryDir support;
  QByteArray package;
  RecordedEvents events;
  QStringList handedOver;
  bool installerTakes = true;
};

TEST_F(SignedFeedFramework, StagesAVerifiedNewerPackageNotExecutableAndHandsItToTheInstaller) {
  const auto framework = check();
  EXPECT_EQ(events.seen, QStringList({QStringLiteral("loaded"), QStringLiteral("found"), QStringLiteral("extract"),
                                      QStringLiteral("ready 1.2.0 (test)")}));
  ASSERT_TRUE(events.loaded);
  EXPECT_TRUE(events.loaded->signatureValidated);
  EXPECT_EQ(events.loaded->itemDates.size(), 1);
  const QString path = QDir(staging()).filePath(QStringLiteral("pennyvane-loftdesk-1.2.0.deb"));
  ASSERT_EQ(staged(), QStringList{QStringLiteral("pennyvane-loftdesk-1.2.0.deb")});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), package);
  EXPECT_EQ(file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther), 0);
  // Nothing is handed over until the install is asked for.
  EXPECT_TRUE(handedOver.isEmpty());
  events.installNow();
  EXPECT_EQ(handedOver, QStringList{path});
  EXPECT_EQ(events.seen.size(), 4);

  // An installer that does not take it is an install failure.
  installerTakes = false;
  events.installNow();
  ASSERT_TRUE(spinUntil([&] { return events.seen.size() == 5; }));
  EXPECT_EQ(events.lastError->code, kInstallerError);
}

TEST_F(SignedFeedFramework, FailuresAbortWithTheirCodesAndLeaveNothingStaged) {
  const struct {
    const char* name;
    std::function<void(SignedFeedFramework&)> arrange;
    int code;
    bool improperlySigned;
  } cases[] = {
      {"tampered feed",
       [](SignedFeedFramework& t) {
         t.server.serve("/feed.xml", testing::feedOf(t.feedItem(t.package.size(), t.key.sign(t.package), "9.0")));
       },
       kFeedError, true},
      {"feed signed with another key",
       [](SignedFeedFramework& t) {
         const QByteArray feed = testing::feedOf(t.feedItem(t.package.size(), t.key.sign(t.package)));
         t.server.serve("/feed.xml.sig", testing::ReleaseKey().sign(feed));
       },
       kFeedError, true},
      {"empty signature", [](SignedFeedFramework& t) { t.server.serve("/feed.xml.sig", ""); }, kFeedError, true},
      {"oversized signature",
       [](SignedFeedFramework& t) { t.server.serve("/feed.xml.sig", QByteArray(kMaxSignatureEnvelopeBytes + 1, 'A')); },
       kFeedError, true},
      {"tampered package",
       [](SignedFeedFramework& t) {
         QByteArray changed = t.package;
         changed[10] = 'X';
         t.server.serve("/p_1.2.0_amd64.deb", changed);
       },
       kPackageSignatureError, false},
      {"overlong package", [](SignedFeedFramework& t) { t.server.serve("/p_1.2.0_amd64.deb", t.package + "tail"); },
       kPackageLengthError, false},
      {"short package", [](SignedFeedFramework& t) { t.server.serve("/p_1.2.0_amd64.deb", t.package.chopped(1)); },
       kPackageLengthError, false},
      {"package signed for another length",
       [](SignedFeedFramework& t) { t.serveFeed(t.feedItem(t.package.size() - 1, t.key.sign(t.package))); },
       kPackageLengthError, false},
      {"package missing", [](SignedFeedFramework& t) { t.server.serve("/p_1.2.0_amd64.deb", ""); }, kPackageLengthError,
       false},
      {"no newer item",
       [](SignedFeedFramework& t) { t.serveFeed(t.feedItem(t.package.size(), t.key.sign(t.package), "1.1.9")); },
       kNoUpdateError, false},
      {"unreadable signed feed",
       [](SignedFeedFramework& t) {
         const QByteArray feed = "<rss><channel>";
         t.server.serve("/feed.xml", feed);
         t.server.serve("/feed.xml.sig", t.key.sign(feed));
       },
       kFeedUnreadableError, false},
      {"feed missing", [](SignedFeedFramework& t) { t.events.address = t.server.url("/gone.xml"); }, kFeedError, false},
      {"oversized feed",
       [](SignedFeedFramework& t) {
         const QByteArray feed = testing::feedOf(QByteArray(kMaxUpdateFeedBytes, ' '));
         t.server.serve("/feed.xml", feed);
         t.server.serve("/feed.xml.sig", t.key.sign(feed));
       },
       kFeedError, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events = RecordedEvents{};
    events.address = server.url("/feed.xml");
    serveFeed(feedItem(package.size(), key.sign(package)));
    server.serve("/p_1.2.0_amd64.deb", package);
    c.arrange(*this);
    const auto framework = check();
    ASSERT_TRUE(events.lastError);
    EXPECT_EQ(events.lastError->domain, QString::fromLatin1(kUpdateFrameworkErrorDomain));
    EXPECT_EQ(events.lastError->code, c.code);
    EXPECT_EQ(events.lastError->description.contains(QLatin1String("improperly signed")), c.improperlySigned);
    EXPECT_EQ(events.loaded.has_value(), c.code >= kNoUpdateError && c.code != kFeedError);
    EXPECT_EQ(staged(), QStringList());
  }
}

TEST_F(SignedFeedFramework, TheServerDownIsAFeedErrorNotASignatureFailure) {
  {
    testing::FeedServer gone;
    events.address = gone.url("/feed.xml");
  }
  const auto framework = check();
  EXPECT_EQ(events.seen, QStringList{QStringLiteral("aborted 1002")});
  EXPECT_FALSE(events.lastError->description.contains(QLatin1String("improperly signed")));
}

TEST_F(SignedFeedFramework, AFeedOrSignatureSlowerThanTheLimitIsDropped) {
  for (const char* slow : {"/feed.xml", "/feed.xml.sig"}) {
    SCOPED_TRACE(slow);
    testing::FeedServer held;
    held.serve("/feed.xml", "<rss/>");
    held.serve("/feed.xml.sig", key.sign("<rss/>"));
    held.hold(slow);
    events = RecordedEvents{};
    events.address = held.url("/feed.xml");
    SignedFeedOptions o = options();
    o.feedTimeoutMs = 300;
    testing::LoopbackFeedFramework framework(o);
    ASSERT_EQ(framework.start(events), std::nullopt);
    framework.checkInBackground();
    ASSERT_TRUE(spinUntil([&] { return events.ended(); }));
    EXPECT_EQ(events.seen, QStringList{QStringLiteral("aborted 1002")});
    EXPECT_EQ(events.lastError->description, QStringLiteral("The update feed did not arrive in time."));
    EXPECT_TRUE(framework.canCheckForUpdates());
  }
}

TEST_F(SignedFeedFramework, StartsOnlyWithAKeyAnHttpsFeedAndAStagingFolder) {
  const struct {
    const char* name;
    std::function<void(SignedFeedOptions&, std::optional<QString>&)> arrange;
  } cases[] = {
      {"plain http", [](SignedFeedOptions&, std::optional<QString>&) {}},
      {"no key",
       [](SignedFeedOptions& o, std::optional<QString>& a) {
         o.releasePublicKey.clear();
         a = QStringLiteral("https://example.org/feed.xml");
       }},
      {"no feed", [](SignedFeedOptions&, std::optional<QString>& a) { a.reset(); }},
      {"a feed without a host",
       [](SignedFeedOptions&, std::optional<QString>& a) { a = QStringLiteral("https:///f"); }},
      {"no staging folder",
       [](SignedFeedOptions& o, std::optional<QString>& a) {
         o.stagingFolder.clear();
         a = QStringLiteral("https://example.org/feed.xml");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignedFeedOptions o = options();
    events.address = server.url("/feed.xml");
    c.arrange(o, events.address);
    // The framework as it ships: https only.
    SignedFeedUpdateFramework framework(o);
    const std::optional<UpdateFrameworkError> failed = framework.start(events);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->description.isEmpty());
    EXPECT_FALSE(framework.canCheckForUpdates());
    framework.checkInBackground();
    EXPECT_TRUE(events.seen.isEmpty());
  }
  SignedFeedOptions o = options();
  events.address = QStringLiteral("https://example.org/feed.xml");
  SignedFeedUpdateFramework framework(o);
  EXPECT_EQ(framework.start(events), std::nullopt);
  // An address that turns to plain http later is refused at the check.
  events.address = server.url("/feed.xml");
  framework.checkInBackground();
  ASSERT_TRUE(events.lastError);
  EXPECT_EQ(events.lastError->code, kFeedError);
}

}  // namespace
}  // namespace pv
