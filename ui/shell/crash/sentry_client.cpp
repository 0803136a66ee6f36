#include "ui/shell/crash/sentry_client.h"

#include <utility>

namespace pv {

void applySentryPrivacyOptions(SentryOptions& options, ConsentLookup consent) {
  const bool crashAtStart = consent().isGranted(TelemetryPurpose::crash);
  options.environment = QStringLiteral("prod");
  options.enableAutoSessionTracking = crashAtStart;
  options.enableNativeCrashHandling = crashAtStart;
  options.enableAppHangTracking = crashAtStart;
  options.tracesSampleRate = 0;
  options.sendDefaultPii = false;
  options.recordConsoleBreadcrumbs = false;
  options.beforeSend = [consent](CrashEvent event) -> std::optional<CrashEvent> {
    if (!consent().isGranted(TelemetryPurpose::crash)) return std::nullopt;
    redactEvent(event);
    return event;
  };
  options.beforeBreadcrumb = [](std::optional<CrashBreadcrumb> breadcrumb) {
    if (breadcrumb) redactBreadcrumb(*breadcrumb);
    return breadcrumb;
  };
}

SentryClient::SentryClient(std::shared_ptr<CrashEventSender> sender) : sender_(std::move(sender)) {}

void SentryClient::start(SentryOptions options) {
  const std::lock_guard<std::mutex> lock(mutex_);
  options_ = std::move(options);
}

bool SentryClient::started() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return options_.has_value();
}

SentryOptions SentryClient::options() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return options_.value_or(SentryOptions{});
}

void SentryClient::captureEvent(CrashEvent event) {
  std::function<std::optional<CrashEvent>(CrashEvent)> beforeSend;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!options_) return;
    event.service = CrashService::sentry;
    event.environment = options_->environment;
    event.breadcrumbs.assign(breadcrumbs_.begin(), breadcrumbs_.end());
    beforeSend = options_->beforeSend;
  }
  std::optional<CrashEvent> kept = beforeSend ? beforeSend(std::move(event)) : std::optional<CrashEvent>(std::move(event));
  if (kept) sender_->send(*kept);
}

void SentryClient::addBreadcrumb(std::optional<CrashBreadcrumb> breadcrumb) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!options_) return;
  if (options_->beforeBreadcrumb) breadcrumb = options_->beforeBreadcrumb(std::move(breadcrumb));
  if (!breadcrumb) return;
  breadcrumbs_.push_back(std::move(*breadcrumb));
  if (breadcrumbs_.size() > kMaxBreadcrumbs) breadcrumbs_.pop_front();
}

int initSentryTelemetry(const std::function<int()>& runner, ConsentLookup consent, SentryClient& client,
                        const QString& dsn) {
  SentryOptions options;
  applySentryPrivacyOptions(options, std::move(consent));
  options.dsn = dsn;
  client.start(std::move(options));
  try {
    return runner();
  } catch (...) {
    CrashEvent event;
    event.level = QStringLiteral("fatal");
    if (std::optional<CrashException> exception = describeException(std::current_exception(), currentStackTrace())) {
      event.exceptions.push_back(std::move(*exception));
    }
    client.captureEvent(std::move(event));
    throw;
  }
}

}  // namespace pv
