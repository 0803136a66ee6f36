// The application's two crash-report services behind the CrashReporter
// interface: Sentry for error tracking, Crashlytics for crash collection.
// Both build their events here and hand them to a sender.
#pragma once

#include <atomic>
#include <memory>

#include "app/state/telemetry.h"

namespace pv {

class CrashEventSender;
class SentryClient;
struct CrashEvent;

class SentryCrashReporter final : public CrashReporter {
 public:
  explicit SentryCrashReporter(std::shared_ptr<SentryClient> client) : client_(std::move(client)) {}
  // Level "fatal" or "error"; the tag "context" when one is given.
  void recordError(const std::exception_ptr& error, const QString& stackTrace,
                   const CrashReportOptions& options = {}) override;
  // Level "fatal".
  void recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) override;
  // A message of the code, tagged "anomaly", the data as the context
  // "anomaly_data"; dropped when the data breaks a telemetry rule.
  void recordAnomaly(const QString& code, const TelemetryParams& data = {}) override;

 private:
  std::shared_ptr<SentryClient> client_;
};

// The crash-collection client: records reach the sender only while
// collection is switched on (it starts off, as consent does).
class CrashlyticsClient {
 public:
  explicit CrashlyticsClient(std::shared_ptr<CrashEventSender> sender) : sender_(std::move(sender)) {}
  void setCollectionEnabled(bool enabled) { enabled_ = enabled; }
  [[nodiscard]] bool collectionEnabled() const { return enabled_; }
  void record(const CrashEvent& event);

 private:
  std::shared_ptr<CrashEventSender> sender_;
  std::atomic<bool> enabled_ = false;
};

class CrashlyticsCrashReporter final : public CrashReporter {
 public:
  explicit CrashlyticsCrashReporter(std::shared_ptr<CrashlyticsClient> client) : client_(std::move(client)) {}
  // The context as the reason; the fatal flag as given.
  void recordError(const std::exception_ptr& error, const QString& stackTrace,
                   const CrashReportOptions& options = {}) override;
  void recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) override;
  // A non-fatal record of the code with the current stack, the reason
  // "anomaly" and the data's text as information; dropped when the data
  // breaks a telemetry rule.
  void recordAnomaly(const QString& code, const TelemetryParams& data = {}) override;

 private:
  std::shared_ptr<CrashlyticsClient> client_;
};

}  // namespace pv
