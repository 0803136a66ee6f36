// What the process keeps outside the container's values but owns with it:
// the chains of pending file writes, the process-wide telemetry consent that
// code outside the container reads, and the crash-collection switch when
// start-up made one. One object, held by the state graph.
#pragma once

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "app/state/telemetry_consent.h"

namespace pv {

class AtomicFileWriter;

struct ProcessState {
  ProcessState();
  explicit ProcessState(std::shared_ptr<AtomicFileWriter> writer) : files(std::move(writer)) {}

  std::shared_ptr<AtomicFileWriter> files;  // never null
  ConsentState loftdeskTelemetryConsent;
  std::function<void(bool)> crashCollectionSwitch;
};

extern const ComputedProvider<std::shared_ptr<ProcessState>> processStateProvider;

}  // namespace pv
