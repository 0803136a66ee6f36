// The analytics event log and the crash reporter of the application, both
// gated by the open document's consent. Events are checked for anything
// that could identify the user or the ledger; the sink sends nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/telemetry_consent.h"

namespace pv {

// Parameters in their order; values none, integers, booleans, texts, or
// lists of integers or texts.
using TelemetryParams = std::vector<std::pair<QString, QVariant>>;

struct TelemetryEvent {
  QString name;
  TelemetryParams params;
};

struct TelemetryEnvelope {
  std::optional<QString> userId;  // only while analytics is granted and a user is signed in
  friend bool operator==(const TelemetryEnvelope&, const TelemetryEnvelope&) = default;
};

// Why an event may not be logged; empty when it may.
[[nodiscard]] QStringList telemetryViolations(const TelemetryEvent& event);

class TelemetrySink {
 public:
  virtual ~TelemetrySink();
  virtual void send(const TelemetryEvent& event, const TelemetryEnvelope& envelope) = 0;
};

class NoOpSink final : public TelemetrySink {
 public:
  void send(const TelemetryEvent&, const TelemetryEnvelope&) override {}
};

class Telemetry {
 public:
  Telemetry(std::shared_ptr<TelemetrySink> sink, std::function<ConsentState()> consent,
            std::function<TelemetryEnvelope()> envelope)
      : sink_(std::move(sink)), consent_(std::move(consent)), envelope_(std::move(envelope)) {}
  // Hands the event on only while analytics is granted and it has no violations.
  void log(const TelemetryEvent& event);

 private:
  std::shared_ptr<TelemetrySink> sink_;
  std::function<ConsentState()> consent_;
  std::function<TelemetryEnvelope()> envelope_;
};

struct CrashReportOptions {
  std::optional<QString> context;  // the operation, e.g. "liveSync"
  bool fatal = false;
};

// Reports errors, framework errors and anomalies; never fails or blocks.
class CrashReporter {
 public:
  virtual ~CrashReporter();
  virtual void recordError(const std::exception_ptr& error, const QString& stackTrace,
                           const CrashReportOptions& options = {}) = 0;
  virtual void recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) = 0;
  virtual void recordAnomaly(const QString& code, const TelemetryParams& data = {}) = 0;
};

// Records `error` under `context` when there is a reporter; a report that
// itself fails is dropped, for callers with nobody left to tell.
void recordErrorUnder(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error,
                      const QString& context);

// Forwards a report only while the consent, read at that moment, grants crash.
class ConsentGatedCrashReporter final : public CrashReporter {
 public:
  ConsentGatedCrashReporter(std::shared_ptr<CrashReporter> inner, std::function<ConsentState()> consent)
      : inner_(std::move(inner)), consent_(std::move(consent)) {}
  void recordError(const std::exception_ptr& error, const QString& stackTrace,
                   const CrashReportOptions& options = {}) override;
  void recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) override;
  void recordAnomaly(const QString& code, const TelemetryParams& data = {}) override;

 private:
  [[nodiscard]] bool granted() const { return consent_().isGranted(TelemetryPurpose::crash); }
  std::shared_ptr<CrashReporter> inner_;
  std::function<ConsentState()> consent_;
};

// Hands every report to each reporter in order.
class MultiCrashReporter final : public CrashReporter {
 public:
  explicit MultiCrashReporter(std::vector<std::shared_ptr<CrashReporter>> reporters)
      : reporters_(std::move(reporters)) {}
  void recordError(const std::exception_ptr& error, const QString& stackTrace,
                   const CrashReportOptions& options = {}) override;
  void recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) override;
  void recordAnomaly(const QString& code, const TelemetryParams& data = {}) override;

 private:
  std::vector<std::shared_ptr<CrashReporter>> reporters_;
};

}  // namespace pv
