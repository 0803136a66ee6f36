#include "app/state/process_state.h"

#include "app/preferences/atomic_write.h"
#include "app/state/state_container.h"

namespace pv {

ProcessState::ProcessState() : files(std::make_shared<AtomicFileWriter>()) {}

const ComputedProvider<std::shared_ptr<ProcessState>> processStateProvider(
    QStringLiteral("processStateProvider"), [](Ref&) { return std::make_shared<ProcessState>(); });

}  // namespace pv
