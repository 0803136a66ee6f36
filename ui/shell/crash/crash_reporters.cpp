#include "ui/shell/crash/crash_reporters.h"

#include "ui/shell/crash/crash_event.h"
#include "ui/shell/crash/sentry_client.h"

namespace pv {
namespace {

CrashEvent eventOf(CrashService service, const std::exception_ptr& error, const QString& stackTrace) {
  CrashEvent event;
  event.service = service;
  if (std::optional<CrashException> exception = describeException(error, stackTrace)) {
    event.exceptions.push_back(std::move(*exception));
  }
  return event;
}

std::string tagText(const QString& text) { return text.toStdString(); }

}  // namespace

void SentryCrashReporter::recordError(const std::exception_ptr& error, const QString& stackTrace,
                                      const CrashReportOptions& options) {
  CrashEvent event = eventOf(CrashService::sentry, error, stackTrace);
  event.level = options.fatal ? QStringLiteral("fatal") : QStringLiteral("error");
  if (options.context) event.tags["context"] = tagText(*options.context);
  client_->captureEvent(std::move(event));
}

void SentryCrashReporter::recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) {
  CrashEvent event = eventOf(CrashService::sentry, error, stackTrace);
  event.level = QStringLiteral("fatal");
  client_->captureEvent(std::move(event));
}

void SentryCrashReporter::recordAnomaly(const QString& code, const TelemetryParams& data) {
  if (!telemetryViolations({code, data}).isEmpty()) return;
  CrashEvent event;
  event.level = QStringLiteral("info");
  event.message = code;
  event.tags["anomaly"] = tagText(code);
  if (!data.empty()) event.contexts["anomaly_data"] = paramsJson(data);
  client_->captureEvent(std::move(event));
}

void CrashlyticsClient::record(const CrashEvent& event) {
  if (enabled_) sender_->send(event);
}

void CrashlyticsCrashReporter::recordError(const std::exception_ptr& error, const QString& stackTrace,
                                           const CrashReportOptions& options) {
  CrashEvent event = eventOf(CrashService::crashlytics, error, stackTrace);
  event.level = options.fatal ? QStringLiteral("fatal") : QStringLiteral("nonfatal");
  event.reason = options.context;
  client_->record(event);
}

void CrashlyticsCrashReporter::recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) {
  CrashEvent event = eventOf(CrashService::crashlytics, error, stackTrace);
  event.level = QStringLiteral("fatal");
  event.frameworkError = true;
  client_->record(event);
}

void CrashlyticsCrashReporter::recordAnomaly(const QString& code, const TelemetryParams& data) {
  if (!telemetryViolations({code, data}).isEmpty()) return;
  CrashEvent event;
  event.service = CrashService::crashlytics;
  event.level = QStringLiteral("nonfatal");
  event.exceptions.push_back({code, QString(), currentStackTrace()});
  event.reason = QStringLiteral("anomaly");
  if (!data.empty()) event.information = QString::fromStdString(paramsJson(data).dump());
  client_->record(event);
}

}  // namespace pv
