#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "update/engine/update_engine_cycle.h"
#include "update/engine/update_log.h"
#include "update/engine/update_state.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;
using Result = std::optional<UpdateEngineResult>;

const QDateTime kStart(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc());
const QString kHex = QString(64, QLatin1Char('a'));

inline const SettableProvider<bool> autoUpdates(QStringLiteral("autoUpdates"), true);

// The default notifier over a temporary support directory and a fake clock.
class CycleWorld {
 public:
  explicit CycleWorld(QString support = {}) {
    testsupport::ensureApplication();
    if (support.isNull()) support = dir_.path();
    container_ = std::make_unique<StateContainer>(std::vector<Override>{
        Override::of(updateClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                              QStringLiteral("updateClockProvider"),
                                              [clock = clock](Ref&) -> std::shared_ptr<Clock> { return clock; })),
        Override::of(autoUpdateEnabledProvider, ComputedProvider<bool>(QStringLiteral("autoUpdateEnabledProvider"),
                                                                       [](Ref& ref) { return ref.watch(autoUpdates); })),
        Override::of(updateSupportDirectoryProvider,
                     ComputedProvider<QString>(QStringLiteral("updateSupportDirectoryProvider"),
                                               [support](Ref&) { return support; })),
        Override::of(updateBuildSettingsProvider,
                     ComputedProvider<UpdateBuildSettings>(
                         QStringLiteral("updateBuildSettingsProvider"),
                         [](Ref&) { return UpdateBuildSettings{QStringLiteral("updates.example.org"), kHex, kHex, {}}; })),
    });
    watch_ = container_->listen(updateEngineStatusProvider,
                                [this](const UpdateEngineStatus*, const UpdateEngineStatus& status) { seen.push_back(status); });
  }

  [[nodiscard]] UpdateEngineStatusNotifier& notifier() { return container_->controller(updateEngineStatusProvider); }
  [[nodiscard]] UpdateEngineStatus status() { return container_->read(updateEngineStatusProvider); }
  [[nodiscard]] StateContainer& container() { return *container_; }
  [[nodiscard]] QString file() const { return dir_.filePath(QString::fromLatin1(kUpdateCheckStateFile)); }
  [[nodiscard]] bool logged(const QString& line) {
    return spinUntil([&] { return std::find(log.begin(), log.end(), line) != log.end(); });
  }
  [[nodiscard]] int checkingTurns() const {
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [](const auto& s) { return s.checking; }));
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kStart);
  std::vector<QString> log;
  std::vector<UpdateEngineStatus> seen;

 private:
  QTemporaryDir dir_;
  ScopedUpdateLogSink sink_{[this](const QString& line) { log.push_back(line); }};
  std::unique_ptr<StateContainer> container_;
  StateSubscription watch_;
};

const QString kThrew = QStringLiteral("pennyvane-update: an update cycle threw (pv::UnsupportedOperationError)");

TEST(UpdateEngineCycle, ASecondCallJoinsTheCycleWhichEndsAtThePlatformKey) {
  CycleWorld world;
  QFuture<Result> first = world.notifier().runOneCycle();
  QFuture<Result> second = world.notifier().runOneCycle();
  EXPECT_TRUE(world.status().checking);
  EXPECT_EQ(world.status().phase, UpdateCyclePhase::checking);
  ASSERT_TRUE(spinUntil([&] { return first.isFinished() && second.isFinished(); }));
  EXPECT_FALSE(first.result());
  EXPECT_EQ(world.checkingTurns(), 1);
  EXPECT_FALSE(world.status().checking);
  EXPECT_FALSE(world.status().phase);
  EXPECT_EQ(world.status().lastCheckedAt, kStart);
  EXPECT_TRUE(world.logged(kThrew));
  EXPECT_FALSE(UpdateCycleGate::instance().currentCycle());
  // The time lands in the file.
  ASSERT_TRUE(spinUntil([&] {
    QFile file(world.file());
    return file.open(QIODevice::ReadOnly) && readUpdateCheckState(file.readAll()).lastCheckedAt == kStart;
  }));
}

TEST(UpdateEngineCycle, ASetupFailureStillMovesTheLastCheckedTime) {
  CycleWorld world{QStringLiteral("")};
  QFuture<Result> cycle = world.notifier().runOneCycle();
  ASSERT_TRUE(spinUntil([&] { return cycle.isFinished(); }));
  EXPECT_FALSE(cycle.result());
  EXPECT_FALSE(world.status().checking);
  EXPECT_EQ(world.status().lastCheckedAt, kStart);
  EXPECT_TRUE(world.logged(QStringLiteral("pennyvane-update: the updater could not start a cycle (setup failed) (pv::Error)")));
  EXPECT_TRUE(world.logged(QStringLiteral("pennyvane-update: could not save the last-checked time (pv::Error)")));
}

TEST(UpdateEngineCycle, StartHydratesThenCyclesAfterTenSecondsAndAboutADay) {
  CycleWorld world;
  const QDateTime stored = kStart.addDays(-2);
  {
    QFile file(world.file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(updateCheckStateJson(UpdateCheckState{.lastCheckedAt = stored}));
  }
  world.clock->setUniform(0.5);
  world.notifier().start();
  world.notifier().start();  // once only
  ASSERT_TRUE(spinUntil([&] { return world.status().lastCheckedAt == stored; }));
  EXPECT_EQ(world.clock->nextDue(), 10s);
  world.clock->advance(10s);
  ASSERT_TRUE(world.logged(kThrew));
  ASSERT_TRUE(spinUntil([&] { return world.clock->nextDue() == std::chrono::milliseconds(24h); }));
  EXPECT_EQ(world.status().lastCheckedAt, kStart.addSecs(10));
  world.log.clear();
  world.clock->advance(24h);
  ASSERT_TRUE(world.logged(kThrew));
  ASSERT_TRUE(spinUntil([&] { return world.clock->pendingTimers() == 1 && !world.status().checking; }));
}

TEST(UpdateEngineCycle, ABadDateInTheFileLeavesNoneWithoutALogLine) {
  CycleWorld world;
  {
    QFile file(world.file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"lastCheckedAt":"yesterday"})");
  }
  QFuture<void> hydrated = static_cast<ManifestUpdateEngineStatusNotifier&>(world.notifier()).hydrateLastChecked();
  ASSERT_TRUE(spinUntil([&] { return hydrated.isFinished(); }));
  EXPECT_FALSE(world.status().lastCheckedAt);
  EXPECT_TRUE(world.log.empty());
}

TEST(UpdateEngineCycle, DisabledUpdatesRunNothing) {
  CycleWorld world;
  world.container().set(autoUpdates, false);
  QFuture<Result> cycle = world.notifier().runOneCycle();
  ASSERT_TRUE(cycle.isFinished());
  EXPECT_FALSE(cycle.result());
  world.notifier().start();
  EXPECT_EQ(world.clock->pendingTimers(), 0);
  EXPECT_EQ(world.status(), UpdateEngineStatus{});
}

TEST(UpdateEngineCycle, SequenceNumberReadsDecimalTextOnly) {
  EXPECT_EQ(updateSequenceOf(QStringLiteral("42")), 42);
  EXPECT_EQ(updateSequenceOf(QStringLiteral("")), 0);
  EXPECT_EQ(updateSequenceOf(QStringLiteral("4x")), 0);
}

}  // namespace
}  // namespace pv
