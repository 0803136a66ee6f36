// What the crash reporters hand to a sender: one event of the error-tracking
// service (Sentry) or of the crash-collection service (Crashlytics), built
// here because no client library of either exists on this platform.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <vector>

#include "app/state/telemetry.h"

namespace pv {

using CrashJson = nlohmann::ordered_json;

enum class CrashService { sentry, crashlytics };

struct CrashException {
  QString type;  // the exception's class, "unknown" when it has none
  QString value;
  QString stackTrace;
};

struct CrashBreadcrumb {
  QString message;
  CrashJson data = CrashJson::object();
};

struct CrashEvent {
  CrashService service = CrashService::sentry;
  // Sentry: "fatal", "error" or "info". Crashlytics: "fatal" or "nonfatal".
  QString level;
  std::optional<QString> message;  // the formatted message
  std::vector<CrashException> exceptions;
  CrashJson tags = CrashJson::object();
  CrashJson contexts = CrashJson::object();
  std::vector<CrashBreadcrumb> breadcrumbs;
  // Crashlytics only.
  std::optional<QString> reason;
  bool frameworkError = false;
  std::optional<QString> information;
  QString environment;
};

// The event as the REST sender posts it.
[[nodiscard]] CrashJson crashEventJson(const CrashEvent& event);

// Takes events off the reporters; never blocks or fails.
class CrashEventSender {
 public:
  virtual ~CrashEventSender();
  virtual void send(const CrashEvent& event) = 0;
};

// Sends nothing: the build names no endpoint.
class NoCrashEventSender final : public CrashEventSender {
 public:
  void send(const CrashEvent&) override {}
};

// The exception's class and text; "unknown" for one that is not a
// std::exception, and nothing for a null pointer.
[[nodiscard]] std::optional<CrashException> describeException(const std::exception_ptr& error,
                                                             const QString& stackTrace);
// The calling thread's stack, one frame a line.
[[nodiscard]] QString currentStackTrace();
// Anomaly data as a JSON object; values are those telemetryViolations lets
// through.
[[nodiscard]] CrashJson paramsJson(const TelemetryParams& params);

// Redaction of what leaves the machine. Text: every "otpauth://…" address
// up to the next white space becomes "[redacted]". Maps, in place: a key
// naming a machine id, a secret key or a one-time-password seed has its
// value replaced; texts are redacted, maps recursively; other values stay.
[[nodiscard]] QString redactText(const QString& text);
void redactMap(CrashJson& map);
void redactBreadcrumb(CrashBreadcrumb& breadcrumb);
void redactEvent(CrashEvent& event);

}  // namespace pv
