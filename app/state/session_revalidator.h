// Keeps a signed-in session honest: forces a fresh ID token every 600 s, on
// every return to the foreground and on every sign-in, at most once per
// 300 s and never two at once. A refused refresh signs the user out through
// the auth service; the revalidator itself reports nothing. UI thread only;
// check()'s future finishes there, from its event loop.
#pragma once

#include <QDateTime>
#include <QFuture>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/app_lifecycle.h"

namespace pv {

class AuthService;
class Clock;
class Timer;

class SessionRevalidator {
 public:
  static constexpr std::chrono::seconds kInterval{600};
  static constexpr std::chrono::seconds kMinimumGap{300};

  // `authService` is read afresh at every check.
  SessionRevalidator(std::function<std::shared_ptr<AuthService>()> authService, std::shared_ptr<Clock> clock,
                     std::shared_ptr<AppLifecycle> lifecycle);
  ~SessionRevalidator();
  SessionRevalidator(const SessionRevalidator&) = delete;
  SessionRevalidator& operator=(const SessionRevalidator&) = delete;

  // Never fails; finishes when the refresh it started, if any, has.
  QFuture<void> check();
  // The periodic timer and the lifecycle events; a second start does nothing.
  void start();
  void stop();

 private:
  void arm();

  std::function<std::shared_ptr<AuthService>()> authService_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<AppLifecycle> lifecycle_;
  std::unique_ptr<Timer> timer_;
  std::optional<std::uint64_t> observer_;
  std::optional<QDateTime> lastAttempt_;
  bool inFlight_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pv
