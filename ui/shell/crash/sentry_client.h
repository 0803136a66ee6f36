// The error-tracking client: its options, its hooks and the capture of
// events into a sender. One per process, started once (initSentryTelemetry).
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/state/telemetry_consent.h"
#include "ui/shell/crash/crash_event.h"

namespace pv {

using ConsentLookup = std::function<ConsentState()>;

struct SentryOptions {
  QString dsn;  // empty: events go nowhere
  QString environment;
  bool enableAutoSessionTracking = true;
  bool enableNativeCrashHandling = true;
  bool enableAppHangTracking = true;
  double tracesSampleRate = 1.0;
  bool sendDefaultPii = true;
  bool recordConsoleBreadcrumbs = true;
  // None drops the event.
  std::function<std::optional<CrashEvent>(CrashEvent)> beforeSend;
  std::function<std::optional<CrashBreadcrumb>(std::optional<CrashBreadcrumb>)> beforeBreadcrumb;
};

// The privacy options; run tracking, native crash handling and hang
// tracking follow the crash consent at this moment, the hooks at each event.
void applySentryPrivacyOptions(SentryOptions& options, ConsentLookup consent);

class SentryClient {
 public:
  explicit SentryClient(std::shared_ptr<CrashEventSender> sender);

  // Events captured before start are dropped, as the service's client does.
  void start(SentryOptions options);
  [[nodiscard]] bool started() const;
  [[nodiscard]] SentryOptions options() const;

  // Adds the breadcrumbs so far and the environment, runs the before-send
  // hook and hands what is left to the sender. Any thread.
  void captureEvent(CrashEvent event);
  void addBreadcrumb(std::optional<CrashBreadcrumb> breadcrumb);

 private:
  static constexpr std::size_t kMaxBreadcrumbs = 100;  // the service's default
  mutable std::mutex mutex_;
  std::shared_ptr<CrashEventSender> sender_;
  std::optional<SentryOptions> options_;
  std::deque<CrashBreadcrumb> breadcrumbs_;
};

// Starts the client with the privacy options and the build's endpoint, then
// runs the application inside its capture: an exception that escapes the
// runner is captured as fatal and passed on. Gives the runner's result.
int initSentryTelemetry(const std::function<int()>& runner, ConsentLookup consent, SentryClient& client,
                        const QString& dsn);

}  // namespace pv
