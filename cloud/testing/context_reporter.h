// A crash reporter for tests that keeps the context of each error it hears,
// and the message of each standard exception among them.
#pragma once

#include <QString>

#include <exception>
#include <vector>

#include "app/state/telemetry.h"

namespace pv::testsupport {

class ContextReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr& error, const QString&, const CrashReportOptions& options) override {
    contexts.push_back(options.context.value_or(QString()));
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      messages.push_back(QString::fromUtf8(e.what()));
    } catch (...) {
    }
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString&, const TelemetryParams&) override {}

  std::vector<QString> contexts;
  std::vector<QString> messages;
};

}  // namespace pv::testsupport
