// Whether the register's compact filters panel is open: a machine-wide
// preference of the user, the same for every document. Read once per run on
// first use and kept in memory. UI thread only.
#pragma once

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"

namespace pv {

inline constexpr const char* kRegisterFiltersPanelOpenPreference = "register_filters_panel_open";

// False when the preference is absent or cannot be read.
class RegisterFiltersPanelOpen final : public AsyncController<bool> {
 public:
  // The state changes at once, then the preference is written; a failed
  // write is ignored and the state stays.
  void set(bool open);

 protected:
  QFuture<bool> buildAsync(Ref& ref) override;
};

extern const ControllerProvider<RegisterFiltersPanelOpen> registerFiltersPanelOpenProvider;

}  // namespace pv
