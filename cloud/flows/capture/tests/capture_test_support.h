// What the capture tests share: a crash reporter that keeps the contexts
// it heard, and a value replaced by a constant.
#pragma once

#include <QString>

#include <exception>
#include <vector>

#include "app/state/state_container.h"
#include "app/state/telemetry.h"

namespace pv::testsupport {

class ContextReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions& options) override {
    contexts.push_back(options.context.value_or(QString()));
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString&, const TelemetryParams&) override {}
  std::vector<QString> contexts;
};

template <class T>
Override constantValue(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

}  // namespace pv::testsupport
