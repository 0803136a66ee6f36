#include <gmock/gmock.h>

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimeZone>

#include "host/bundle_info.h"
#include "host/sparkle_bridge.h"
#include "host/tests/handlers/channel_calls.h"
#include "update/testing/signed_feed_server.h"

namespace pv::host {
namespace {

using testsupport::ChannelPair;

const QString kKey = QStringLiteral("u0B4Ylf1kYgsmS3Ld0nnUJ0AB3cTa7QX8cD8Xr6QDZw=");
const QString kFeed = QStringLiteral("https://updates.example.org/linux/feed.xml");
const QDateTime kNow(QDate(2026, 12, 18), QTime(9, 30, 15, 250), QTimeZone::utc());
const char* const kDomain = kUpdateFrameworkErrorDomain;

// Does what the test tells it; the bridge owns it once it has started.
struct ScriptedFramework : UpdateFramework {
  std::optional<UpdateFrameworkError> start(UpdateFrameworkEvents& e) override {
    startedWith = e.feedAddress();
    if (startError) return startError;
    events = &e;
    return std::nullopt;
  }
  bool canCheckForUpdates() const override { return canCheck; }
  void checkInBackground() override { ++checks; }

  std::optional<UpdateFrameworkError> startError;
  std::optional<QString> startedWith;
  bool canCheck = true;
  int checks = 0;
  UpdateFrameworkEvents* events = nullptr;
};

QVariantMap configureArguments(const QVariant& feed, const QVariant& key, const QVariant& enabled = true) {
  QVariantMap map;
  if (feed.isValid()) map.insert(QStringLiteral("feedUrl"), feed);
  if (key.isValid()) map.insert(QStringLiteral("expectedPublicEdKey"), key);
  if (enabled.isValid()) map.insert(QStringLiteral("enabled"), enabled);
  return map;
}

class SparkleBridgeCalls : public ::testing::Test {
 protected:
  SparkleBridgeCalls() : channel(kSparkleChannel) {
    channel.application->setMethodCallHandler([this](const QString& method, const QVariant& arguments) {
      pushed << std::make_pair(method, arguments.toMap());
      return replyValue();
    });
    makeBridge({QStringLiteral("pennyvane-loftdesk"), QStringLiteral("1.0.0"), kKey});
  }

  void makeBridge(BundleInfo bundle) {
    bridge.reset();
    bridge = std::make_unique<SparkleBridge>(
        *channel.host, std::move(bundle),
        [this]() -> std::unique_ptr<UpdateFramework> {
          ++made;
          auto framework = std::make_unique<ScriptedFramework>();
          framework->startError = startError;
          framework->canCheck = canCheck;
          latest = framework.get();
          return framework;
        },
        [] { return kNow; });
  }
  QVariantMap call(const QString& method, const QVariant& arguments = {}) {
    const MethodReply reply = channel.call(method, arguments);
    EXPECT_EQ(reply.index(), 0u) << method.toStdString();
    // Pushes sent before the reply have arrived by now.
    QCoreApplication::processEvents();
    return reply.index() == 0 ? std::get<0>(reply).toMap() : QVariantMap();
  }
  QVariantMap configure(const QVariant& feed, const QVariant& key, const QVariant& enabled = true) {
    return call(QStringLiteral("configure"), configureArguments(feed, key, enabled));
  }
  QVariantMap started() {
    const QVariantMap reply = configure(kFeed, kKey);
    EXPECT_EQ(reply.value(QStringLiteral("state")), QStringLiteral("idle"));
    pushed.clear();
    return reply;
  }
  static QVariantMap state(const char* name, std::optional<QString> message = std::nullopt) {
    QVariantMap map{{QStringLiteral("state"), QString::fromLatin1(name)},
                    {QStringLiteral("feedVerificationFailing"), false},
                    {QStringLiteral("installFailed"), false}};
    if (message) map.insert(QStringLiteral("message"), *message);
    return map;
  }
  void abort(int code, const char* description, const char* domain = kDomain) {
    latest->events->aborted({QString::fromLatin1(domain), code, QString::fromLatin1(description)});
  }

  ChannelPair channel;
  std::unique_ptr<SparkleBridge> bridge;
  QList<std::pair<QString, QVariantMap>> pushed;
  ScriptedFramework* latest = nullptr;
  std::optional<UpdateFrameworkError> startError;
  bool canCheck = true;
  int made = 0;
};

TEST_F(SparkleBridgeCalls, RefusalsOfConfigureAreStatesWithTheirMessages) {
  const QString noFeed = QString::fromLatin1(kNoFeedMessage);
  const QString mismatch = QString::fromLatin1(kKeyMismatchMessage);
  const struct {
    const char* name;
    QVariant arguments;
    QVariantMap reply;
  } cases[] = {
      {"switched off", configureArguments(kFeed, kKey, false),
       state("disabled", QString::fromLatin1(kDisabledMessage))},
      {"enabled not a boolean", configureArguments(kFeed, kKey, QStringLiteral("true")),
       state("disabled", QString::fromLatin1(kDisabledMessage))},
      {"not a map", QStringLiteral("configure"), state("disabled", QString::fromLatin1(kDisabledMessage))},
      {"no feed", configureArguments({}, kKey), state("startFailed", noFeed)},
      {"empty feed", configureArguments(QString(), kKey), state("startFailed", noFeed)},
      {"feed not a text", configureArguments(42, kKey), state("startFailed", noFeed)},
      {"feed not a URL", configureArguments(QStringLiteral("http://exa mple.org/f"), kKey),
       state("startFailed", noFeed)},
      {"feed without a host", configureArguments(QStringLiteral("file:///tmp/feed.xml"), kKey),
       state("startFailed", noFeed)},
      {"no expected key", configureArguments(kFeed, {}), state("keyMismatch", mismatch)},
      {"empty expected key", configureArguments(kFeed, QStringLiteral(" \n")), state("keyMismatch", mismatch)},
      {"key in other letter case", configureArguments(kFeed, kKey.toLower()), state("keyMismatch", mismatch)},
      {"another key", configureArguments(kFeed, QString(kKey).replace(0, 1, u'v')), state("keyMismatch", mismatch)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pushed.clear();
    EXPECT_EQ(call(QStringLiteral("configure"), c.arguments), c.reply);
    ASSERT_TRUE(testsupport::spinUntil([&] { return pushed.size() == 1; }));
    EXPECT_EQ(pushed[0], std::make_pair(QStringLiteral("statusChanged"), c.reply));
  }
  EXPECT_EQ(made, 0);
  // Each refusal leaves the updater absent: the next configure goes on.
  EXPECT_EQ(configure(kFeed, QStringLiteral("\r\n ") + kKey + QStringLiteral(" \t\n")), state("idle"));
  EXPECT_EQ(latest->startedWith, kFeed);
}

TEST_F(SparkleBridgeCalls, ABundleWithoutAKeyStartsNothing) {
  makeBridge({QStringLiteral("pennyvane-loftdesk"), QStringLiteral("1.0.0"), QStringLiteral(" \n")});
  EXPECT_EQ(configure(kFeed, kKey), state("noKey", QString::fromLatin1(kNoKeyMessage)));
  EXPECT_EQ(configure(kFeed, QString()), state("noKey", QString::fromLatin1(kNoKeyMessage)));
  EXPECT_EQ(configure(kFeed, kKey, false), state("disabled", QString::fromLatin1(kDisabledMessage)));
  EXPECT_EQ(made, 0);
}

TEST_F(SparkleBridgeCalls, AFailedStartIsReportedAndTriedAgain) {
  startError = UpdateFrameworkError{QString::fromLatin1(kDomain), 0, QStringLiteral("The folder cannot be made.")};
  EXPECT_EQ(configure(kFeed, kKey), state("startFailed", QStringLiteral("The folder cannot be made.")));
  startError.reset();
  EXPECT_EQ(configure(kFeed, kKey), state("idle"));
  EXPECT_EQ(made, 2);
}

TEST_F(SparkleBridgeCalls, OnceStartedConfigureChangesNothing) {
  started();
  EXPECT_EQ(configure(QStringLiteral("https://other.example.org/feed.xml"), kKey, false), state("idle"));
  EXPECT_EQ(call(QStringLiteral("status")), state("idle"));
  EXPECT_TRUE(pushed.isEmpty());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(latest->events->feedAddress(), kFeed);
}

TEST_F(SparkleBridgeCalls, CheckNowChecksOnlyAStartedUpdaterThatCan) {
  EXPECT_EQ(call(QStringLiteral("checkNow")), state("notStarted"));
  EXPECT_TRUE(pushed.isEmpty());
  started();
  latest->canCheck = false;
  EXPECT_EQ(call(QStringLiteral("checkNow")), state("idle"));
  EXPECT_EQ(latest->checks, 0);
  latest->canCheck = true;
  // The push is sent before the reply.
  bool pushedFirst = false;
  QFuture<MethodReply> reply = channel.application->invokeMethod(QStringLiteral("checkNow"));
  channel.application->setMethodCallHandler([&](const QString& method, const QVariant& arguments) {
    pushedFirst = !reply.isFinished();
    pushed << std::make_pair(method, arguments.toMap());
    return replyValue();
  });
  ASSERT_TRUE(testsupport::spinUntil([&] { return reply.isFinished() && !pushed.isEmpty(); }));
  EXPECT_TRUE(pushedFirst);
  EXPECT_EQ(reply.result(), MethodReply(QVariant(state("checking"))));
  EXPECT_EQ(pushed[0].second, state("checking"));
  EXPECT_EQ(latest->checks, 1);
}

TEST_F(SparkleBridgeCalls, EventsMoveTheStateAndTheFlags) {
  started();
  const qint64 nowMs = kNow.toMSecsSinceEpoch();
  auto with = [](QVariantMap map, std::initializer_list<std::pair<const char*, QVariant>> entries) {
    for (const auto& [key, value] : entries) map.insert(QString::fromLatin1(key), value);
    return map;
  };
  const QString signedText = QStringLiteral("The update feed is improperly signed.");
  const struct {
    const char* name;
    std::function<void(UpdateFrameworkEvents&)> event;
    QVariantMap after;
  } steps[] = {
      {"found", [](UpdateFrameworkEvents& e) { e.foundUpdate(); }, state("found")},
      {"none found", [](UpdateFrameworkEvents& e) { e.foundNoUpdate(); },
       with(state("upToDate"), {{"lastCheckedAtMs", nowMs}})},
      {"extracting", [](UpdateFrameworkEvents& e) { e.willExtractUpdate(); },
       with(state("preparing"), {{"lastCheckedAtMs", nowMs}})},
      {"no update, as an abort",
       [](UpdateFrameworkEvents& e) {
         e.aborted({QString::fromLatin1(kDomain), 1001, QStringLiteral("newest")});
       },
       with(state("upToDate"), {{"lastCheckedAtMs", nowMs}})},
      {"feed error of other words, not failing",
       [](UpdateFrameworkEvents& e) {
         e.aborted({QString::fromLatin1(kDomain), 1002, QStringLiteral("gone")});
       },
       with(state("error", QStringLiteral("gone")), {{"lastCheckedAtMs", nowMs}})},
      {"improperly signed feed",
       [&](UpdateFrameworkEvents& e) {
         e.aborted({QString::fromLatin1(kDomain), 1002, signedText});
       },
       with(state("error", signedText), {{"lastCheckedAtMs", nowMs}, {"feedVerificationFailing", true}})},
      {"feed error of other words",
       [](UpdateFrameworkEvents& e) {
         e.aborted({QString::fromLatin1(kDomain), 1002, QStringLiteral("gone")});
       },
       with(state("error", QStringLiteral("gone")), {{"lastCheckedAtMs", nowMs}, {"feedVerificationFailing", true}})},
      {"download failure",
       [](UpdateFrameworkEvents& e) {
         e.aborted({QString::fromLatin1(kDomain), 2001, QStringLiteral("cut")});
       },
       with(state("error", QStringLiteral("cut")), {{"lastCheckedAtMs", nowMs}, {"feedVerificationFailing", true}})},
      {"package failure",
       [](UpdateFrameworkEvents& e) {
         e.aborted({QString::fromLatin1(kDomain), 3001, QStringLiteral("bad")});
       },
       with(state("error", QStringLiteral("bad")),
            {{"lastCheckedAtMs", nowMs}, {"feedVerificationFailing", true}, {"installFailed", true}})},
      {"signed words from another domain",
       [&](UpdateFrameworkEvents& e) {
         e.aborted({QStringLiteral("NSURLErrorDomain"), 3001, signedText});
       },
       with(state("error", signedText),
            {{"lastCheckedAtMs", nowMs}, {"feedVerificationFailing", true}, {"installFailed", true}})},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    pushed.clear();
    step.event(*latest->events);
    EXPECT_EQ(call(QStringLiteral("status")), step.after);
    ASSERT_TRUE(testsupport::spinUntil([&] { return pushed.size() == 1; }));
    EXPECT_EQ(pushed[0].second, step.after);
  }
}

TEST_F(SparkleBridgeCalls, AValidatedFeedUpdatesItsNewestDateWithoutAPush) {
  started();
  const QDateTime older(QDate(2026, 11, 1), QTime(8, 0), QTimeZone::utc());
  const QDateTime newer(QDate(2026, 12, 1), QTime(8, 0, 0, 500), QTimeZone::utc());
  latest->events->aborted({QString::fromLatin1(kDomain), 1002, QStringLiteral("It is improperly signed.")});
  EXPECT_EQ(call(QStringLiteral("status")).value(QStringLiteral("feedVerificationFailing")), true);
  pushed.clear();
  latest->events->feedLoaded({false, {newer}});
  EXPECT_FALSE(call(QStringLiteral("status")).contains(QStringLiteral("newestSignedAppcastMs")));
  latest->events->feedLoaded({true, {older, QDateTime(), newer}});
  QVariantMap status = call(QStringLiteral("status"));
  EXPECT_EQ(status.value(QStringLiteral("newestSignedAppcastMs")), newer.toMSecsSinceEpoch());
  EXPECT_EQ(status.value(QStringLiteral("feedVerificationFailing")), false);
  EXPECT_TRUE(pushed.isEmpty());
  latest->events->foundNoUpdate();
  ASSERT_TRUE(testsupport::spinUntil([&] { return pushed.size() == 1; }));
  EXPECT_EQ(pushed[0].second.value(QStringLiteral("newestSignedAppcastMs")), newer.toMSecsSinceEpoch());
  // A validated feed without dated items clears it.
  latest->events->feedLoaded({true, {QDateTime()}});
  EXPECT_FALSE(call(QStringLiteral("status")).contains(QStringLiteral("newestSignedAppcastMs")));
}

TEST_F(SparkleBridgeCalls, RestartToUpdateRunsTheHeldInstallation) {
  EXPECT_EQ(channel.call(QStringLiteral("restartToUpdate")), MethodReply(QVariant(false)));
  started();
  EXPECT_EQ(channel.call(QStringLiteral("restartToUpdate")), MethodReply(QVariant(false)));
  abort(3002, "too long");
  int installs = 0;
  EXPECT_TRUE(latest->events->willInstallOnQuit(QStringLiteral("1.2"), [&installs] { ++installs; }));
  const QVariantMap ready = call(QStringLiteral("status"));
  EXPECT_EQ(ready.value(QStringLiteral("state")), QStringLiteral("ready"));
  EXPECT_EQ(ready.value(QStringLiteral("readyVersion")), QStringLiteral("1.2"));
  EXPECT_EQ(ready.value(QStringLiteral("installFailed")), false);
  EXPECT_FALSE(ready.contains(QStringLiteral("message")));
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(channel.call(QStringLiteral("restartToUpdate")), MethodReply(QVariant(true)));
  EXPECT_EQ(channel.call(QStringLiteral("restartToUpdate")), MethodReply(QVariant(true)));
  EXPECT_EQ(installs, 2);
  // The ready version stays after a later check.
  latest->events->foundNoUpdate();
  EXPECT_EQ(call(QStringLiteral("status")).value(QStringLiteral("readyVersion")), QStringLiteral("1.2"));
}

TEST_F(SparkleBridgeCalls, OtherMethodsAndAGoneBridgeAreNotImplemented) {
  EXPECT_EQ(channel.call(QStringLiteral("install")), MethodReply(MethodNotImplemented{}));
  started();
  bridge.reset();
  for (const char* method : {"status", "configure", "checkNow", "restartToUpdate"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(channel.call(QString::fromLatin1(method)), MethodReply(MethodNotImplemented{}));
  }
}

TEST(BundleInformation, ReadsItsTextEntries) {
  EXPECT_EQ(bundleInfoOf(R"({"bundleIdentifier": "a.b", "version": "1.2.3", "updatePublicEdKey": "k"})"),
            (BundleInfo{QStringLiteral("a.b"), QStringLiteral("1.2.3"), QStringLiteral("k")}));
  EXPECT_EQ(bundleInfoOf(R"({"bundleIdentifier": 7, "version": "1"})"),
            (BundleInfo{QString(), QStringLiteral("1"), {}}));
  EXPECT_EQ(bundleInfoOf("not json"), BundleInfo{});
  // The compiled-in one: a key only where the build set one.
  const BundleInfo bundle = compiledInBundleInfo();
  EXPECT_FALSE(bundle.identifier.isEmpty());
  EXPECT_FALSE(bundle.version.isEmpty());
  EXPECT_TRUE(bundle.updatePublicKey.isEmpty() || bundle.updatePublicKey.size() == 44);
}

// The bridge over the real framework and a loopback feed.
class SparkleBridgeOverSignedFeed : public ::testing::Test {
 protected:
  SparkleBridgeOverSignedFeed() : channel(kSparkleChannel) {
    channel.application->setMethodCallHandler([this](const QString&, const QVariant& arguments) {
      states << arguments.toMap().value(QStringLiteral("state")).toString();
      return replyValue();
    });
    package = QByteArray(3000, 'd');
    serve(key.sign(package), package);
  }

  void serve(const QByteArray& packageSignature, const QByteArray& served) {
    const QByteArray feed = testing::feedOf(
        testing::feedItem(QStringLiteral("9.0"), server.url("/p_9.0_amd64.deb"), package.size(), packageSignature));
    server.serve("/feed.xml", feed);
    server.serve("/feed.xml.sig", key.sign(feed));
    server.serve("/p_9.0_amd64.deb", served);
  }
  // Configures and checks once; the last pushed snapshot's state is `last`.
  QVariantMap run(bool loopback = true) {
    bridge.reset();
    bridge = std::make_unique<SparkleBridge>(
        *channel.host, BundleInfo{QStringLiteral("pennyvane-loftdesk"), QStringLiteral("1.0"), key.publicBase64()},
        [this, loopback]() -> std::unique_ptr<UpdateFramework> {
          SignedFeedOptions options{key.publicBase64(), QStringLiteral("1.0"), staging(), [this](const QString& path) {
                                      handedOver << path;
                                      return QtFuture::makeReadyFuture(true);
                                    }};
          if (loopback) return std::make_unique<testing::LoopbackFeedFramework>(std::move(options));
          return std::make_unique<SignedFeedUpdateFramework>(std::move(options));
        });
    const MethodReply configured =
        channel.call(QStringLiteral("configure"), configureArguments(server.url("/feed.xml"), key.publicBase64()));
    if (std::get<0>(configured).toMap().value(QStringLiteral("state")) != QStringLiteral("idle")) {
      return std::get<0>(configured).toMap();
    }
    (void)channel.call(QStringLiteral("checkNow"));
    EXPECT_TRUE(testsupport::spinUntil([&] {
      return !states.isEmpty() &&
             (states.last() == QStringLiteral("ready") || states.last() == QStringLiteral("error"));
    })) << states.join(u',').toStdString();
    return std::get<0>(channel.call(QStringLiteral("status"))).toMap();
  }
  QString staging() const { return support.filePath(QStringLiteral("updates/staging")); }
  QStringList staged() const { return QDir(staging()).entryList(QDir::Files | QDir::Hidden); }

  ChannelPair channel;
  testing::ReleaseKey key;
  testing::FeedServer server;
  QTemporaryDir support;
  QByteArray package;
  std::unique_ptr<SparkleBridge> bridge;
  QStringList states;
  QStringList handedOver;
};

TEST_F(SparkleBridgeOverSignedFeed, AGoodFeedAndPackageReachReadyAndInstallThroughTheInstaller) {
  const QVariantMap status = run();
  EXPECT_EQ(states, QStringList({QStringLiteral("idle"), QStringLiteral("checking"), QStringLiteral("found"),
                                 QStringLiteral("preparing"), QStringLiteral("ready")}));
  EXPECT_EQ(status.value(QStringLiteral("readyVersion")), QStringLiteral("9.0 (test)"));
  EXPECT_TRUE(status.contains(QStringLiteral("newestSignedAppcastMs")));
  EXPECT_EQ(staged(), QStringList{QStringLiteral("pennyvane-loftdesk-9.0.deb")});
  EXPECT_EQ(channel.call(QStringLiteral("restartToUpdate")), MethodReply(QVariant(true)));
  EXPECT_EQ(handedOver, QStringList{QDir(staging()).filePath(QStringLiteral("pennyvane-loftdesk-9.0.deb"))});
}

TEST_F(SparkleBridgeOverSignedFeed, ATamperedFeedSetsFeedVerificationFailing) {
  server.serve("/feed.xml.sig", key.sign("another feed"));
  const QVariantMap status = run();
  EXPECT_EQ(status.value(QStringLiteral("state")), QStringLiteral("error"));
  EXPECT_EQ(status.value(QStringLiteral("feedVerificationFailing")), true);
  EXPECT_EQ(status.value(QStringLiteral("installFailed")), false);
  EXPECT_THAT(status.value(QStringLiteral("message")).toString().toStdString(),
              ::testing::HasSubstr("improperly signed"));
}

TEST_F(SparkleBridgeOverSignedFeed, ATamperedOrOverlongPackageSetsInstallFailedAndStagesNothing) {
  QByteArray tampered = package;
  tampered[0] = 'x';
  for (const QByteArray& served : {tampered, package + "more"}) {
    serve(key.sign(package), served);
    states.clear();
    const QVariantMap status = run();
    EXPECT_EQ(status.value(QStringLiteral("state")), QStringLiteral("error"));
    EXPECT_EQ(status.value(QStringLiteral("installFailed")), true);
    EXPECT_EQ(status.value(QStringLiteral("feedVerificationFailing")), false);
    EXPECT_EQ(staged(), QStringList());
  }
}

TEST_F(SparkleBridgeOverSignedFeed, APlainHttpFeedDoesNotStart) {
  const QVariantMap status = run(/*loopback=*/false);
  EXPECT_EQ(status.value(QStringLiteral("state")), QStringLiteral("startFailed"));
  EXPECT_EQ(status.value(QStringLiteral("message")), QStringLiteral("The update feed must be an https address."));
}

}  // namespace
}  // namespace pv::host
