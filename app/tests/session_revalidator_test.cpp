#include <gtest/gtest.h>

#include <QPromise>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "app/state/session_state.h"
#include "app/tests/scripted_auth_service.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

// A signed-in service whose refreshes the test settles.
class ScriptedAuth final : public testsupport::ScriptedAuthService {
 public:
  ScriptedAuth() { session = {QStringLiteral("u1"), std::nullopt, false, {}}; }
  QFuture<std::optional<QString>> forceFreshIdToken() override {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    refreshes.push_back(promise);
    return promise->future();
  }
  void signIn(const char* uid) { push({QString::fromLatin1(uid), std::nullopt, false, {}}); }
  void signOut() { push({}); }
  // Settles the last refresh: a token, or the provider's refusal (signed out).
  void settle(bool refused = false) {
    auto& last = refreshes.back();
    if (refused) {
      signOut();
      last->setException(std::make_exception_ptr(std::runtime_error("user-disabled")));
    } else {
      last->addResult(QStringLiteral("token"));
    }
    last->finish();
  }

  std::vector<std::shared_ptr<QPromise<std::optional<QString>>>> refreshes;
};

class Revalidation : public ::testing::Test {
 protected:
  Revalidation() { testsupport::ensureApplication(); }

  // Lets settled refreshes reach the revalidator.
  static void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  void finish(const QFuture<void>& checking) { ASSERT_TRUE(spinUntil([&] { return checking.isFinished(); })); }

  std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
  SessionRevalidator revalidator{[this] { return std::static_pointer_cast<AuthService>(auth); }, clock, lifecycle};
};

TEST_F(Revalidation, AtMostOneRefreshPerGapAndNeverTwoAtOnce) {
  revalidator.start();
  lifecycle->report(AppLifecycleState::resumed);
  lifecycle->report(AppLifecycleState::resumed);  // in flight
  ASSERT_EQ(auth->refreshes.size(), 1u);
  auth->settle();
  drain();
  clock->advance(299s);
  finish(revalidator.check());
  EXPECT_EQ(auth->refreshes.size(), 1u) << "within 300 s of the last attempt";
  clock->advance(1s);
  lifecycle->report(AppLifecycleState::hidden);  // not a trigger
  EXPECT_EQ(auth->refreshes.size(), 1u);
  lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(auth->refreshes.size(), 2u);
}

TEST_F(Revalidation, AFailedRefreshCountsForTheGapAndARefusalSignsOut) {
  QFuture<void> checking = revalidator.check();
  auth->refreshes.back()->setException(std::make_exception_ptr(std::runtime_error("network")));
  auth->refreshes.back()->finish();
  finish(checking);
  EXPECT_TRUE(auth->current().uid.has_value()) << "still signed in";
  clock->advance(200s);
  finish(revalidator.check());
  EXPECT_EQ(auth->refreshes.size(), 1u);

  clock->advance(100s);
  checking = revalidator.check();
  auth->settle(true);
  finish(checking);
  clock->advance(1h);
  finish(revalidator.check());
  EXPECT_EQ(auth->refreshes.size(), 2u) << "signed out: checks stop before refreshing";
}

TEST_F(Revalidation, TheTimerChecksEveryTenMinutesUntilStopped) {
  revalidator.start();
  revalidator.start();
  clock->advance(600s);
  ASSERT_EQ(auth->refreshes.size(), 1u);
  auth->settle();
  drain();
  clock->advance(600s);
  EXPECT_EQ(auth->refreshes.size(), 2u);
  auth->settle();
  drain();
  revalidator.stop();
  clock->advance(3600s);
  lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(auth->refreshes.size(), 2u);
}

TEST_F(Revalidation, TheGraphsRevalidatorChecksOnEverySignIn) {
  auth->signOut();
  StateContainer container{{
      Override::of(authServiceProvider, ComputedProvider<std::shared_ptr<AuthService>>(
                                            QStringLiteral("authServiceProvider"),
                                            [this](Ref&) -> std::shared_ptr<AuthService> { return auth; })),
      Override::of(sessionRevalidatorClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("sessionRevalidatorClockProvider"),
                                                            [this](Ref&) -> std::shared_ptr<Clock> { return clock; })),
  }};
  (void)container.read(sessionRevalidatorProvider);
  EXPECT_TRUE(auth->refreshes.empty()) << "signed out";
  auth->signIn("u1");
  ASSERT_EQ(auth->refreshes.size(), 1u);
  auth->settle();
  drain();
  EXPECT_EQ(container.read(currentUserUidProvider), QStringLiteral("u1"));
  auth->signIn("u2");  // one user to another: no check
  auth->signOut();
  auth->signIn("u3");  // within 300 s of the last
  EXPECT_EQ(auth->refreshes.size(), 1u);
  clock->advance(300s);
  auth->signOut();
  auth->signIn("u4");
  EXPECT_EQ(auth->refreshes.size(), 2u);
  auth->settle();
  drain();
}

TEST(StubSignIn, IsSignedOutWithNoActions) {
  StateContainer container;
  EXPECT_EQ(container.read(authSessionProvider).value(), AuthSession{});
  EXPECT_EQ(container.read(currentUserUidProvider), std::nullopt);
  EXPECT_EQ(container.read(currentUserEmailProvider), std::nullopt);
  EXPECT_EQ(container.read(signInActionsProvider), nullptr);
  EXPECT_EQ(container.read(accountBasicsProvider), nullptr);
  EXPECT_EQ(container.read(accountDeletionActionsProvider), nullptr);
  EXPECT_EQ(container.read(providerAccountActionsProvider), nullptr);
  EXPECT_EQ(container.read(secondFactorActionsProvider), nullptr);
  EXPECT_EQ(container.read(desktopGoogleFlowProvider), nullptr);
  EXPECT_EQ(signOutActionFor(nullptr), nullptr);
}

TEST(AppForegroundFlag, FollowsTheLifecycle) {
  StateContainer container;
  const std::shared_ptr<AppLifecycle> lifecycle = container.read(appLifecycleProvider);
  EXPECT_TRUE(container.read(appForegroundProvider)) << "not yet known";
  const struct {
    AppLifecycleState state;
    bool foreground;
  } cases[] = {{AppLifecycleState::inactive, true},  {AppLifecycleState::hidden, false},
               {AppLifecycleState::resumed, true},   {AppLifecycleState::paused, false},
               {AppLifecycleState::detached, false}, {AppLifecycleState::resumed, true}};
  for (const auto& c : cases) {
    lifecycle->report(c.state);
    EXPECT_EQ(container.read(appForegroundProvider), c.foreground) << static_cast<int>(c.state);
  }
}

}  // namespace
}  // namespace pv
