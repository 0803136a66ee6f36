#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/host_channels.h"
#include "app/platform/method_channel.h"
#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/tests/log_capture.h"
#include "update/sparkle/sparkle_bridge.h"
#include "update/sparkle/sparkle_update_notifier.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

const QString kHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
const QString kKey = QStringLiteral("u0B4Ylf1kYgsmS3Ld0nnUJ0AB3cTa7QX8cD8Xr6QDZw=");
const QDateTime kNow(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc());
constexpr const char* kCategory = "pv.update.sparkle";

inline const SettableProvider<bool> autoUpdates(QStringLiteral("autoUpdates"), true);
inline const SettableProvider<UpdateBuildSettings> buildSettings(
    QStringLiteral("buildSettings"), UpdateBuildSettings{QStringLiteral("updates.example.org"), kHex, kHex, kKey});

QVariantMap statusMap(const QString& state, QVariantMap more = {}) {
  more.insert(QStringLiteral("state"), state);
  return more;
}

// The host's end of "pennyvane/sparkle", answering as the test scripts it,
// and the application's graph over the other end.
class SparkleWorld {
 public:
  // An empty `answer` leaves the host without a handler.
  using Answer = std::function<MethodReply(const QString& method)>;

  explicit SparkleWorld(Answer answer = [](const QString&) { return MethodReply(QVariant()); }) {
    testsupport::ensureApplication();
    QLoggingCategory::setFilterRules(QStringLiteral("pv.update.sparkle.info=true"));
    std::tie(host_, app_) = MethodChannel::makePair(QString::fromLatin1(kSparkleChannel));
    if (answer) {
      host_->setMethodCallHandler([this, answer](const QString& method, const QVariant& arguments) {
        if (method == QLatin1String("ping")) return replyValue();
        calls << method;
        if (method == QLatin1String("configure")) configured = arguments.toMap();
        return replyNow(answer(method));
      });
    }
    HostChannels channels;
    channels.add(*app_);
    container_ = std::make_unique<StateContainer>(std::vector<Override>{
        Override::of(hostChannelsProvider,
                     ComputedProvider<HostChannels>(QStringLiteral("hostChannelsProvider"),
                                                    [channels](Ref&) { return channels; })),
        Override::of(updateClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                              QStringLiteral("updateClockProvider"),
                                              [clock = clock](Ref&) -> std::shared_ptr<Clock> { return clock; })),
        Override::of(autoUpdateEnabledProvider, ComputedProvider<bool>(QStringLiteral("autoUpdateEnabledProvider"),
                                                                       [](Ref& ref) { return ref.watch(autoUpdates); })),
        Override::of(updateBuildSettingsProvider,
                     ComputedProvider<UpdateBuildSettings>(QStringLiteral("updateBuildSettingsProvider"),
                                                           [](Ref& ref) { return ref.watch(buildSettings); })),
        sparkleUpdateEngineStatusOverride(),
    });
  }

  [[nodiscard]] StateContainer& container() { return *container_; }
  [[nodiscard]] UpdateEngineStatusNotifier& notifier() { return container_->controller(updateEngineStatusProvider); }
  [[nodiscard]] UpdateEngineStatus status() { return container_->read(updateEngineStatusProvider); }
  [[nodiscard]] QStringList lines() const { return log_.lines(); }

  // Every call the application sent so far has reached the host.
  void flush() {
    QFuture<MethodReply> ping = app_->invokeMethod(QStringLiteral("ping"));
    ASSERT_TRUE(spinUntil([&] { return ping.isFinished(); }));
  }
  // The host pushes a status; gives its reply.
  MethodReply push(const QVariant& arguments, const QString& method = QStringLiteral("statusChanged")) {
    QFuture<MethodReply> reply = host_->invokeMethod(method, arguments);
    EXPECT_TRUE(spinUntil([&] { return reply.isFinished(); }));
    return reply.isFinished() ? reply.result() : MethodReply(MethodNotImplemented{});
  }
  // Waits for the console line that starts with `start`.
  bool logged(const QString& start) {
    return spinUntil([&] {
      const QStringList seen = lines();
      return std::any_of(seen.begin(), seen.end(), [&](const QString& line) { return line.startsWith(start); });
    });
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
  QStringList calls;
  QVariantMap configured;

 private:
  testing::LogCapture log_{kCategory};
  std::unique_ptr<MethodChannel> host_;
  std::unique_ptr<MethodChannel> app_;
  std::unique_ptr<StateContainer> container_;
};

struct StartCase {
  const char* name;
  SparkleWorld::Answer answer;
  QStringList calls;  // once the 10 s have passed
  UpdateEngineStatus status;
  QString line;  // a console line that starts so
  bool enabled = true;
  bool withKeys = true;
  int starts = 1;
};

MethodReply configureWith(const QString& method, const MethodReply& reply) {
  return method == QLatin1String("configure") ? reply : MethodReply(QVariant(statusMap(QStringLiteral("checking"))));
}

// start() through to the check 10 s after configure.
TEST(SparkleUpdateStart, FromConfigureToTheDelayedCheck) {
  const UpdateEngineStatus initial;
  UpdateEngineStatus refused;
  refused.signatureFailureDiagnosticTripped = true;
  const std::vector<StartCase> cases = {
      {"twice", [](const QString& m) { return configureWith(m, QVariant(statusMap(QStringLiteral("idle")))); },
       {QStringLiteral("configure"), QStringLiteral("checkNow")}, initial, QStringLiteral("Q1278 sparkle: state=idle"),
       true, true, 2},
      {"empty reply", [](const QString& m) { return configureWith(m, QVariant()); },
       {QStringLiteral("configure"), QStringLiteral("checkNow")}, initial,
       QStringLiteral("Q1278 sparkle: state=notStarted")},
      {"key mismatch",
       [](const QString& m) {
         return configureWith(m, QVariant(statusMap(QStringLiteral("keyMismatch"),
                                                    {{QStringLiteral("message"), QStringLiteral("not ours")}})));
       },
       {QStringLiteral("configure")}, refused, QStringLiteral("Q1278 sparkle: state=keyMismatch message=not ours")},
      {"disabled", [](const QString& m) { return configureWith(m, QVariant(statusMap(QStringLiteral("disabled")))); },
       {QStringLiteral("configure")}, refused, QStringLiteral("Q1278 sparkle: state=disabled")},
      {"refused with an error", [](const QString& m) { return configureWith(m, MethodError{QStringLiteral("boom"), std::nullopt, {}}); },
       {QStringLiteral("configure")}, initial, QStringLiteral("Q1278 sparkle: the bridge did not answer: ")},
      {"no handler", {}, {}, initial, QStringLiteral("Q1278 sparkle: the bridge did not answer: ")},
      {"wrong-typed map",
       [](const QString& m) {
         return configureWith(m, QVariant(QVariantMap{{QStringLiteral("state"), 5}}));
       },
       {QStringLiteral("configure")}, initial, QStringLiteral("Q1278 sparkle: the bridge did not answer: ")},
      {"beta build", [](const QString&) { return MethodReply(QVariant()); }, {}, initial, {}, false},
      {"no update keys", [](const QString&) { return MethodReply(QVariant()); }, {}, initial,
       QStringLiteral("Q1278 sparkle: the bridge did not answer: an Ed25519 public key is 32 bytes, got 0"), true,
       false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    SparkleWorld world(c.answer);
    world.container().set(autoUpdates, c.enabled);
    if (!c.withKeys) world.container().set(buildSettings, UpdateBuildSettings{QStringLiteral("updates.example.org"), {}, {}, kKey});
    for (int i = 0; i < c.starts; ++i) world.notifier().start();
    if (!c.line.isEmpty()) {
      ASSERT_TRUE(world.logged(c.line)) << world.lines().join(u'\n').toStdString();
    }
    world.clock->advance(9'999ms);
    world.flush();
    EXPECT_EQ(world.calls, c.calls.mid(0, std::min<qsizetype>(c.calls.size(), 1)));
    world.clock->advance(1ms);
    world.flush();
    EXPECT_EQ(world.calls, c.calls);
    EXPECT_EQ(world.status(), c.status);
    if (!c.enabled) {
      (void)world.notifier().runOneCycle();
      world.flush();
      EXPECT_TRUE(world.calls.isEmpty());
      EXPECT_TRUE(world.lines().isEmpty());
    }
  }
}

TEST(SparkleUpdateStart, SendsTheLinuxFeedAndTheExpectedKey) {
  SparkleWorld world;
  world.notifier().start();
  ASSERT_TRUE(world.logged(QStringLiteral("Q1278 sparkle: state=notStarted")));
  EXPECT_EQ(world.configured, (QVariantMap{{QStringLiteral("feedUrl"),
                                            QStringLiteral("https://updates.example.org/loftdesk/stable/linux/appcast.xml")},
                                           {QStringLiteral("expectedPublicEdKey"), kKey},
                                           {QStringLiteral("enabled"), true}}));
}

TEST(SparkleUpdateStart, TheWaitGoesWithTheNotifier) {
  auto world = std::make_unique<SparkleWorld>();
  world->notifier().start();
  ASSERT_TRUE(world->logged(QStringLiteral("Q1278 sparkle: state=notStarted")));
  const std::shared_ptr<FakeClock> clock = world->clock;
  ASSERT_EQ(clock->pendingTimers(), 1);
  world.reset();
  EXPECT_EQ(clock->pendingTimers(), 0);
  clock->advance(10s);  // nothing left to call into
}

struct PushCase {
  const char* name;
  QVariantMap map;
  UpdateEngineStatus status;
};

// Each pushed status replaces the whole status; the stale test is made
// against the time of applying.
TEST(SparkleUpdateStatus, PushedStatusesReplaceTheWholeStatus) {
  const QDateTime earlier = kNow.addDays(-2);
  const qint64 fortyFiveDays = 45LL * 24 * 3600 * 1000;
  const auto ms = [](const QDateTime& at) { return at.toMSecsSinceEpoch(); };
  const auto make = [&](std::optional<QString> ready, bool checking, bool signature = false, bool stale = false,
                        bool install = false) {
    UpdateEngineStatus s;
    s.readyToInstallVersion = std::move(ready);
    s.lastCheckedAt = QDateTime::fromMSecsSinceEpoch(ms(earlier));
    s.checking = checking;
    s.signatureFailureDiagnosticTripped = signature;
    s.staleDiagnosticTripped = stale;
    s.installFailureDiagnosticTripped = install;
    return s;
  };
  const QString ready = QStringLiteral("ready");
  const QString readyVersion = QStringLiteral("readyVersion");
  const std::vector<PushCase> cases = {
      {"ready", statusMap(ready, {{readyVersion, QStringLiteral("1.2")}}), make(QStringLiteral("1.2"), false)},
      {"ready without a version", statusMap(ready, {{readyVersion, QString()}}), make(std::nullopt, false)},
      {"a version while not ready", statusMap(QStringLiteral("idle"), {{readyVersion, QStringLiteral("1.2")}}),
       make(std::nullopt, false)},
      {"busy", statusMap(QStringLiteral("found")), make(std::nullopt, true)},
      {"preparing", statusMap(QStringLiteral("preparing")), make(std::nullopt, true)},
      {"last check not an integer",
       statusMap(QStringLiteral("upToDate"), {{QStringLiteral("lastCheckedAtMs"), QStringLiteral("soon")}}),
       make(std::nullopt, false)},
      {"feed failing", statusMap(QStringLiteral("error"), {{QStringLiteral("feedVerificationFailing"), true}}),
       make(std::nullopt, false, true)},
      {"start failed", statusMap(QStringLiteral("startFailed")), make(std::nullopt, false, true)},
      {"install failed", statusMap(QStringLiteral("idle"), {{QStringLiteral("installFailed"), true}}),
       make(std::nullopt, false, false, false, true)},
      {"exactly 45 days", statusMap(QStringLiteral("idle"), {{QStringLiteral("newestSignedAppcastMs"), ms(kNow) - fortyFiveDays}}),
       make(std::nullopt, false)},
      {"a millisecond over 45 days",
       statusMap(QStringLiteral("idle"), {{QStringLiteral("newestSignedAppcastMs"), ms(kNow) - fortyFiveDays - 1}}),
       make(std::nullopt, false, false, true)},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    SparkleWorld world;
    world.notifier().start();
    ASSERT_TRUE(world.logged(QStringLiteral("Q1278 sparkle: state=notStarted")));
    ASSERT_EQ(world.push(statusMap(QStringLiteral("upToDate"), {{QStringLiteral("lastCheckedAtMs"), ms(earlier)}})),
              MethodReply(QVariant()));
    EXPECT_EQ(world.push(c.map), MethodReply(QVariant()));
    EXPECT_EQ(world.status(), c.status);
  }
}

TEST(SparkleUpdateStatus, StaleIsJudgedWhenAStatusArrivesOnly) {
  SparkleWorld world;
  world.notifier().start();
  ASSERT_TRUE(world.logged(QStringLiteral("Q1278 sparkle: state=notStarted")));
  (void)world.push(statusMap(QStringLiteral("idle"),
                             {{QStringLiteral("newestSignedAppcastMs"), kNow.addDays(-45).toMSecsSinceEpoch()}}));
  world.clock->advance(1h);
  EXPECT_FALSE(world.status().staleDiagnosticTripped);
  (void)world.push(statusMap(QStringLiteral("idle"),
                             {{QStringLiteral("newestSignedAppcastMs"), kNow.addDays(-45).toMSecsSinceEpoch()}}));
  EXPECT_TRUE(world.status().staleDiagnosticTripped);
}

TEST(SparkleUpdateStatus, BadPushesChangeNothing) {
  SparkleWorld world;
  world.notifier().start();
  ASSERT_TRUE(world.logged(QStringLiteral("Q1278 sparkle: state=notStarted")));
  (void)world.push(statusMap(QStringLiteral("ready"), {{QStringLiteral("readyVersion"), QStringLiteral("2.0")}}));
  const UpdateEngineStatus before = world.status();
  ASSERT_EQ(before.readyToInstallVersion, QStringLiteral("2.0"));

  const MethodReply wrong = world.push(QVariantMap{{QStringLiteral("state"), QStringLiteral("idle")},
                                                   {QStringLiteral("installFailed"), QStringLiteral("yes")}});
  ASSERT_TRUE(std::holds_alternative<MethodError>(wrong));
  EXPECT_EQ(std::get<MethodError>(wrong).code, QString::fromLatin1(kBadArgsCode));
  EXPECT_EQ(world.push(QVariantList{1, 2}), MethodReply(QVariant()));
  EXPECT_EQ(world.push(statusMap(QStringLiteral("idle")), QStringLiteral("somethingElse")), MethodReply(QVariant()));
  EXPECT_EQ(world.status(), before);
}

TEST(SparkleUpdateStatus, AFailedCheckKeepsWhatWasKnown) {
  SparkleWorld world([](const QString& method) {
    if (method == QLatin1String("checkNow")) return MethodReply(MethodNotImplemented{});
    return MethodReply(QVariant());
  });
  world.notifier().start();
  ASSERT_TRUE(world.logged(QStringLiteral("Q1278 sparkle: state=notStarted")));
  (void)world.push(statusMap(QStringLiteral("ready"), {{QStringLiteral("readyVersion"), QStringLiteral("2.0")},
                                                       {QStringLiteral("installFailed"), true}}));
  const UpdateEngineStatus before = world.status();

  QFuture<std::optional<UpdateEngineResult>> cycle = world.notifier().runOneCycle();
  EXPECT_TRUE(world.status().checking);
  ASSERT_TRUE(spinUntil([&] { return cycle.isFinished(); }));
  EXPECT_EQ(cycle.result(), std::nullopt);
  EXPECT_EQ(world.status(), before);
  EXPECT_TRUE(world.logged(QStringLiteral("Q1278 sparkle: a check could not be started: ")));
}

TEST(SparkleUpdateStatus, ACheckAppliesItsReply) {
  SparkleWorld world([](const QString& method) {
    if (method == QLatin1String("checkNow")) return MethodReply(QVariant(statusMap(QStringLiteral("checking"))));
    return MethodReply(QVariant());
  });
  QFuture<std::optional<UpdateEngineResult>> cycle = world.notifier().runOneCycle();
  ASSERT_TRUE(spinUntil([&] { return cycle.isFinished(); }));
  EXPECT_EQ(world.calls, QStringList{QStringLiteral("checkNow")});
  EXPECT_TRUE(world.status().checking);
}

TEST(SparkleBridgeClient, RestartAnsweredWithNoneIsFalse) {
  for (const QVariant& answer : {QVariant(), QVariant(true), QVariant(QStringLiteral("yes"))}) {
    SparkleWorld world([answer](const QString&) { return MethodReply(answer); });
    const std::shared_ptr<SparkleBridge> bridge = world.container().read(sparkleBridgeProvider);
    ASSERT_TRUE(bridge);
    QFuture<bool> restarted = bridge->restartToUpdate();
    ASSERT_TRUE(spinUntil([&] { return restarted.isFinished(); }));
    EXPECT_EQ(restarted.result(), answer.typeId() == QMetaType::Bool) << answer.toString().toStdString();
  }
}

TEST(SparkleStatusParse, ReadsTheSnapshot) {
  const SparkleStatus none = SparkleStatus::fromMap({});
  EXPECT_EQ(none, SparkleStatus{});
  EXPECT_EQ(none.state, QStringLiteral("notStarted"));
  EXPECT_EQ(SparkleStatus::fromMap({{QStringLiteral("state"), QVariant()}}).state, QStringLiteral("notStarted"));
  const SparkleStatus full = SparkleStatus::fromMap({{QStringLiteral("state"), QStringLiteral("ready")},
                                                     {QStringLiteral("readyVersion"), QStringLiteral("1.2")},
                                                     {QStringLiteral("lastCheckedAtMs"), qint64(1'000)},
                                                     {QStringLiteral("newestSignedAppcastMs"), 2'000},
                                                     {QStringLiteral("feedVerificationFailing"), true},
                                                     {QStringLiteral("message"), QStringLiteral("m")}});
  EXPECT_TRUE(full.ready());
  EXPECT_EQ(full.lastCheckedAt, QDateTime::fromMSecsSinceEpoch(1'000));
  EXPECT_EQ(full.newestSignedAppcastAt, QDateTime::fromMSecsSinceEpoch(2'000));
  EXPECT_TRUE(full.feedVerificationFailing);
  EXPECT_EQ(full.message, QStringLiteral("m"));
  EXPECT_EQ(SparkleStatus::fromMap({{QStringLiteral("lastCheckedAtMs"), 1.5}}).lastCheckedAt, std::nullopt);
  for (const char* key : {"state", "readyVersion", "message", "feedVerificationFailing", "installFailed"}) {
    EXPECT_THROW((void)SparkleStatus::fromMap({{QLatin1String(key), QVariantList{}}}), Error) << key;
  }
}

TEST(UpdateKeys, FromHex) {
  struct Case {
    QString text;
    std::optional<QByteArray> bytes;
    QString error;
  };
  const QByteArray expected = QByteArray::fromHex(kHex.toLatin1());
  const std::vector<Case> cases = {
      {kHex, expected, {}},
      {kHex.toLower(), expected, {}},
      {kHex.left(63), std::nullopt, QStringLiteral("an Ed25519 public key is hex of an even length, got 63 characters")},
      {QStringLiteral("0g") + kHex.mid(2), std::nullopt,
       QStringLiteral("an Ed25519 public key is hex digits only, but character 2 is not one")},
      {QStringLiteral(" 0") + kHex.mid(2), std::nullopt,
       QStringLiteral("an Ed25519 public key is hex digits only, but character 1 is not one")},
      // The length is tested before the digits.
      {QStringLiteral("xyz"), std::nullopt, QStringLiteral("an Ed25519 public key is hex of an even length, got 3 characters")},
      {kHex.left(62), std::nullopt, QStringLiteral("an Ed25519 public key is 32 bytes, got 31")},
      {kHex + QStringLiteral("00"), std::nullopt, QStringLiteral("an Ed25519 public key is 32 bytes, got 33")},
      {QString(), std::nullopt, QStringLiteral("an Ed25519 public key is 32 bytes, got 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    if (c.bytes) {
      EXPECT_EQ(updatePublicKeyFromHex(c.text), *c.bytes);
      continue;
    }
    try {
      (void)updatePublicKeyFromHex(c.text);
      ADD_FAILURE() << "no error";
    } catch (const UpdateKeyFormatError& error) {
      EXPECT_EQ(QString::fromUtf8(error.what()), c.error);
    }
  }
}

TEST(UpdateKeys, TheSelectionCarriesBothKeys) {
  const QString standby(64, u'a');
  const UpdateFeedSelection selection =
      UpdateFeedSelection::select(UpdateBuildSettings{QStringLiteral("h.example.org"), kHex, standby, kKey});
  EXPECT_EQ(selection.host(), QStringLiteral("h.example.org"));
  EXPECT_EQ(selection.embeddedUpdatePublicKeys(),
            (QList<QByteArray>{QByteArray::fromHex(kHex.toLatin1()), QByteArray(32, '\xaa')}));
  EXPECT_THROW((void)UpdateFeedSelection::select(UpdateBuildSettings{QStringLiteral("h"), kHex, QStringLiteral("a"), kKey}),
               UpdateKeyFormatError);
}

}  // namespace
}  // namespace pv
