// The application's update status against the host's bridge, over a
// framework the test drives: configure, the delayed check, the found update
// and its install.
#include <gtest/gtest.h>

#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/platform/host_channels.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/tests/test_application.h"
#include "host/sparkle_bridge.h"
#include "update/sparkle/sparkle_bridge.h"
#include "update/sparkle/sparkle_update_notifier.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

const QString kKey = QStringLiteral("u0B4Ylf1kYgsmS3Ld0nnUJ0AB3cTa7QX8cD8Xr6QDZw=");
const QString kHex = QString(64, u'c');
const QDateTime kNow(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc());

// Stands still; the one pending timer fires when the test says.
class StillClock final : public Clock {
 public:
  [[nodiscard]] QDateTime now() const override { return kNow; }
  [[nodiscard]] std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                                  std::function<void()> onFire) override {
    delay_ = delay;
    onFire_ = std::move(onFire);
    return std::make_unique<Pending>(onFire_);
  }
  [[nodiscard]] double nextUniform() override { return 0; }
  [[nodiscard]] std::optional<std::chrono::milliseconds> pending() const {
    return onFire_ ? std::optional(delay_) : std::nullopt;
  }
  void fire() { std::exchange(onFire_, {})(); }

 private:
  struct Pending final : Timer {
    explicit Pending(std::function<void()>& held) : slot(held) {}
    ~Pending() override { cancel(); }
    void cancel() override { slot = {}; }
    [[nodiscard]] bool isActive() const override { return static_cast<bool>(slot); }
    std::function<void()>& slot;
  };
  std::chrono::milliseconds delay_{};
  std::function<void()> onFire_;
};

struct DrivenFramework : UpdateFramework {
  std::optional<UpdateFrameworkError> start(UpdateFrameworkEvents& e) override {
    *feed = e.feedAddress();
    *events = &e;
    return std::nullopt;
  }
  bool canCheckForUpdates() const override { return true; }
  void checkInBackground() override { ++*checks; }

  std::shared_ptr<std::optional<QString>> feed;
  std::shared_ptr<UpdateFrameworkEvents*> events;
  std::shared_ptr<int> checks;
};

TEST(SparkleRoundTrip, FromConfigureToRestartToUpdate) {
  testsupport::ensureApplication();
  auto [hostEnd, appEnd] = MethodChannel::makePair(QString::fromLatin1(kSparkleChannel));
  auto feed = std::make_shared<std::optional<QString>>();
  auto events = std::make_shared<UpdateFrameworkEvents*>(nullptr);
  auto checks = std::make_shared<int>(0);
  const host::SparkleBridge hostBridge(
      *hostEnd, host::BundleInfo{QStringLiteral("pennyvane-loftdesk"), QStringLiteral("1.0"), kKey},
      [=] {
        auto framework = std::make_unique<DrivenFramework>();
        framework->feed = feed;
        framework->events = events;
        framework->checks = checks;
        return framework;
      },
      [] { return kNow; });

  HostChannels channels;
  channels.add(*appEnd);
  auto clock = std::make_shared<StillClock>();
  StateContainer container({
      Override::of(hostChannelsProvider, ComputedProvider<HostChannels>(QStringLiteral("hostChannelsProvider"),
                                                                        [channels](Ref&) { return channels; })),
      Override::of(updateClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("updateClockProvider"),
                                                            [clock](Ref&) -> std::shared_ptr<Clock> { return clock; })),
      Override::of(autoUpdateEnabledProvider,
                   ComputedProvider<bool>(QStringLiteral("autoUpdateEnabledProvider"), [](Ref&) { return true; })),
      Override::of(updateBuildSettingsProvider,
                   ComputedProvider<UpdateBuildSettings>(QStringLiteral("updateBuildSettingsProvider"), [](Ref&) {
                     return UpdateBuildSettings{QStringLiteral("updates.example.org"), kHex, kHex, kKey};
                   })),
      sparkleUpdateEngineStatusOverride(),
  });
  UpdateEngineStatusNotifier& notifier = container.controller(updateEngineStatusProvider);
  const auto status = [&] { return container.read(updateEngineStatusProvider); };

  notifier.start();
  ASSERT_TRUE(spinUntil([&] { return clock->pending() == 10'000ms; }));
  EXPECT_EQ(*feed, QStringLiteral("https://updates.example.org/loftdesk/stable/linux/appcast.xml"));
  ASSERT_NE(*events, nullptr);
  EXPECT_EQ(status(), UpdateEngineStatus{});
  EXPECT_EQ(*checks, 0);

  clock->fire();
  ASSERT_TRUE(spinUntil([&] { return *checks == 1 && status().checking; }));

  (*events)->foundUpdate();
  (*events)->willExtractUpdate();
  ASSERT_TRUE(spinUntil([&] { return status().checking; }));
  bool installed = false;
  EXPECT_TRUE((*events)->willInstallOnQuit(QStringLiteral("1.2"), [&] { installed = true; }));
  ASSERT_TRUE(spinUntil([&] { return status().readyToInstallVersion == QStringLiteral("1.2"); }));
  EXPECT_FALSE(status().checking);
  EXPECT_EQ(status().lastCheckedAt, kNow);
  EXPECT_FALSE(status().signatureFailureDiagnosticTripped);

  QFuture<void> restarted = notifier.restartToUpdate();
  ASSERT_TRUE(spinUntil([&] { return restarted.isFinished(); }));
  EXPECT_TRUE(installed);
}

}  // namespace
}  // namespace pv
