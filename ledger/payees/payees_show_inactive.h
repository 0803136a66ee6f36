// Whether the payee lists show inactive payees: the document's setting
// "payees.showInactive" is "true". A setting that cannot be read counts as
// false. Its build's future finishes on the application's thread.
#pragma once

#include <QFuture>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"

namespace pv {

inline constexpr const char* kPayeesShowInactiveSetting = "payees.showInactive";

class PayeesShowInactive final : public AsyncController<bool> {
 public:
  // The state changes at once; stores "true" or "false".
  QFuture<void> set(bool show);

 protected:
  QFuture<bool> buildAsync(Ref& ref) override;
};

extern const ControllerProvider<PayeesShowInactive> payeesShowInactiveProvider;

}  // namespace pv
